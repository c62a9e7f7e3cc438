#pragma once

#include "platform/desktop.h"
#include "platform/linux/desktop/StatusNotifierHostWatcher.h"
#include "platform/linux/desktop/XEmbedTrayWatcher.h"

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// The desktop through Qt's own X connection. Without one (Qt runs on another
// platform) there is no frontmost window and activating does nothing.
class X11Desktop final : public Desktop {
public:
    X11Desktop();

    std::unique_ptr<RunningApplication> frontmostApplication() override;
    void activate(RunningApplication &application) override;
    void activateIgnoringOtherApps() override;
    bool openUrl(const QUrl &url) override;
    void whenStatusItemCanShow(std::function<void()> ready) override;
    bool statusMenuShortcutsWork() const override;
    void bringToFront(QWidget &window) override;
    void askForInputPermission() override;

private:
    struct Atoms {
        xcb_atom_t activeWindow;
        xcb_atom_t supportingWmCheck;
        xcb_atom_t supported;
    };
    const Atoms &atoms();
    xcb_get_property_cookie_t askProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
    std::vector<uint32_t> propertyReply(xcb_get_property_cookie_t cookie, xcb_atom_t type);
    std::vector<uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
    bool windowManagerActivates();
    // Given the root's _NET_SUPPORTING_WM_CHECK, already read.
    bool windowManagerActivates(const std::vector<uint32_t> &rootCheck);
    void askWindowManagerToActivate(xcb_window_t window);
    void focus(xcb_window_t window);

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::optional<Atoms> atoms_;
    // While the status item waits for a panel: either kind of host will do.
    std::unique_ptr<StatusNotifierHostWatcher> statusNotifierHosts_;
    std::unique_ptr<XEmbedTrayWatcher> xembedTray_;
    std::function<void()> trayReady_;
    // Whether a StatusNotifierItem host was there when the status item could
    // show; none until then.
    std::optional<bool> statusNotifierHostAtShow_;
};

} // namespace platform
