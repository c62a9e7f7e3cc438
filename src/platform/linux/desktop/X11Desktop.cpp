#include "platform/linux/desktop/X11Desktop.h"

#include "platform/linux/desktop/SessionLogoutPrompt.h"
#include "platform/linux/x11/ToolkitConnection.h"
#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/x11/XcbReply.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include <cstring>
#include <iterator>

namespace platform {

namespace {

// The source indication of EWMH activation requests: 2 says a pager or
// taskbar asks on the user's behalf, which focus-stealing prevention honours.
constexpr uint32_t sourcePager = 2;

// The window that was active, remembered by its id: X has no notion of an
// application, and the window is what the window manager activates again.
class X11RunningApplication final : public RunningApplication {
public:
    explicit X11RunningApplication(xcb_window_t window) : window_(window) {}
    xcb_window_t window() const { return window_; }

private:
    xcb_window_t window_;
};

// Every request is checked or has its reply read, so an error (a window that
// vanished in between) is consumed here instead of reaching Qt's error handler.
void discardError(xcb_connection_t *connection, xcb_void_cookie_t cookie)
{
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
}

} // namespace

X11Desktop::X11Desktop()
{
    connection_ = toolkitConnection();
    if (const xcb_screen_t *screen = connection_ ? displayScreen(connection_) : nullptr)
        root_ = screen->root;
    else
        connection_ = nullptr;
}

const X11Desktop::Atoms &X11Desktop::atoms()
{
    // An atom's number never changes while the server runs: asked for once,
    // all together, so they cost one round trip in all rather than one each
    // on every look at the desktop.
    if (!atoms_) {
        const char *names[] = {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] =
                xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
        xcb_atom_t values[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i) {
            XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
            values[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        atoms_ = Atoms{values[0], values[1], values[2]};
    }
    return *atoms_;
}

xcb_get_property_cookie_t X11Desktop::askProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    return xcb_get_property(connection_, 0, window, name, type, 0, 1024);
}

// A 32-bit list property of the given type; empty when absent or of another shape.
std::vector<uint32_t> X11Desktop::propertyReply(xcb_get_property_cookie_t cookie, xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<uint32_t>(values, values + count);
}

std::vector<uint32_t> X11Desktop::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    if (name == XCB_ATOM_NONE)
        return {};
    return propertyReply(askProperty(window, name, type), type);
}

// True when a live EWMH window manager says it handles activation requests.
// The check window must point at itself, else the property is a leftover of a
// window manager that has gone.
bool X11Desktop::windowManagerActivates()
{
    return windowManagerActivates(property(root_, atoms().supportingWmCheck, XCB_ATOM_WINDOW));
}

bool X11Desktop::windowManagerActivates(const std::vector<uint32_t> &rootCheck)
{
    if (rootCheck.empty() || rootCheck.front() == XCB_NONE)
        return false;
    const Atoms &names = atoms();
    const auto selfCheck = property(rootCheck.front(), names.supportingWmCheck, XCB_ATOM_WINDOW);
    if (selfCheck.empty() || selfCheck.front() != rootCheck.front())
        return false;
    for (uint32_t supported : property(root_, names.supported, XCB_ATOM_ATOM))
        if (supported == names.activeWindow)
            return true;
    return false;
}

std::unique_ptr<RunningApplication> X11Desktop::frontmostApplication()
{
    if (!connection_)
        return nullptr;
    const Atoms &names = atoms();
    // All that may be needed is asked for at once, one round trip where
    // each answer would otherwise wait for the one before.
    const auto activeCookie = askProperty(root_, names.activeWindow, XCB_ATOM_WINDOW);
    const auto checkCookie = askProperty(root_, names.supportingWmCheck, XCB_ATOM_WINDOW);
    const auto focusCookie = xcb_get_input_focus(connection_);
    const auto active = propertyReply(activeCookie, XCB_ATOM_WINDOW);
    if (!active.empty() && active.front() != XCB_NONE) {
        xcb_discard_reply(connection_, checkCookie.sequence);
        xcb_discard_reply(connection_, focusCookie.sequence);
        return std::make_unique<X11RunningApplication>(active.front());
    }
    // Without a window manager nobody keeps _NET_ACTIVE_WINDOW: the window in
    // front is the one holding the keyboard focus, which activate() gives back.
    if (windowManagerActivates(propertyReply(checkCookie, XCB_ATOM_WINDOW))) {
        xcb_discard_reply(connection_, focusCookie.sequence);
        return nullptr;
    }
    XcbReply<xcb_get_input_focus_reply_t> focused(
        xcb_get_input_focus_reply(connection_, focusCookie, nullptr));
    if (!focused || focused->focus == XCB_NONE || focused->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focused->focus == root_)
        return nullptr;
    return std::make_unique<X11RunningApplication>(focused->focus);
}

void X11Desktop::askWindowManagerToActivate(xcb_window_t window)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms().activeWindow;
    event.data.data32[0] = sourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_NONE;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    discardError(connection_,
                 xcb_send_event_checked(connection_, 0, root_, mask, reinterpret_cast<const char *>(&event)));
}

void X11Desktop::focus(xcb_window_t window)
{
    discardError(connection_,
                 xcb_set_input_focus_checked(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
}

void X11Desktop::activate(RunningApplication &application)
{
    auto *remembered = dynamic_cast<X11RunningApplication *>(&application);
    if (!connection_ || !remembered)
        return;
    const xcb_window_t window = remembered->window();
    const auto cookie = xcb_get_window_attributes(connection_, window);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, cookie, nullptr));
    if (!attributes)
        return; // the window is gone
    if (windowManagerActivates()) {
        // The window manager also de-iconifies and switches desktops.
        askWindowManagerToActivate(window);
    } else if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        // Without one, focus is all there is; an unmapped window cannot take it.
        focus(window);
    }
    xcb_flush(connection_);
}

void X11Desktop::activateIgnoringOtherApps()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QWidget *window = QApplication::activeWindow();
    if (!window) {
        for (QWidget *candidate : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = candidate->windowType();
            if (candidate->isVisible() && type != Qt::ToolTip && type != Qt::Popup) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        return;
    bringToFront(*window);
}

void X11Desktop::bringToFront(QWidget &window)
{
    window.show();
    window.raise();
    // Qt asks as the application itself (source 1) with its last user time,
    // which focus-stealing prevention refuses once a browser has had the
    // user's input since: ask as the pager does, on the user's behalf.
    if (!connection_ || !window.windowHandle()) {
        window.activateWindow();
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (windowManagerActivates()) {
        askWindowManagerToActivate(id);
    } else {
        // Qt would set the focus with the time of the last event it saw,
        // which the server ignores once another client has set it since.
        window.activateWindow();
        focus(id);
    }
    xcb_flush(connection_);
}

void X11Desktop::askForInputPermission()
{
    SessionLogoutPrompt::request();
}

bool X11Desktop::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void X11Desktop::whenStatusItemCanShow(std::function<void()> ready)
{
    // Where no panel could ever be found (no session bus and no X display),
    // waiting would be forever: the program shows its item and lets Qt cope.
    const bool statusNotifierHosts = StatusNotifierHostWatcher::canWatch();
    if (!statusNotifierHosts && !XEmbedTrayWatcher::canWatch()) {
        ready();
        return;
    }
    // The usual case, a panel already there, is told by one question to the
    // bus; watchers are made only for a panel still to come.
    if (statusNotifierHosts && StatusNotifierHostWatcher::hostAvailable()) {
        statusNotifierHostAtShow_ = true;
        ready();
        return;
    }
    statusNotifierHosts_ = std::make_unique<StatusNotifierHostWatcher>();
    xembedTray_ = std::make_unique<XEmbedTrayWatcher>();
    trayReady_ = std::move(ready);
    const auto hostFound = [this](bool statusNotifierHost) {
        if (!trayReady_)
            return;
        statusNotifierHostAtShow_ = statusNotifierHost;
        // Watchers go before the call: it may ask again.
        std::function<void()> show = std::move(trayReady_);
        trayReady_ = nullptr;
        statusNotifierHosts_->deleteLater();
        statusNotifierHosts_.release();
        xembedTray_->deleteLater();
        xembedTray_.release();
        show();
    };
    QObject::connect(
        statusNotifierHosts_.get(), &StatusNotifierHostWatcher::maybeAppeared, statusNotifierHosts_.get(),
        [hostFound] {
            if (StatusNotifierHostWatcher::hostAvailable())
                hostFound(true);
        });
    QObject::connect(xembedTray_.get(), &XEmbedTrayWatcher::appeared, xembedTray_.get(),
                     [hostFound] { hostFound(StatusNotifierHostWatcher::hostAvailable()); });
    // Asked again now that the watchers listen: a host may have come between.
    if (StatusNotifierHostWatcher::hostAvailable())
        hostFound(true);
    else if (xembedTray_->trayPresent())
        hostFound(false);
}

bool X11Desktop::statusMenuShortcutsWork() const
{
    // Qt talks StatusNotifierItem exactly when a host is registered as its
    // first tray icon is made, which is when the status item can show: what
    // was found then still holds, without asking the bus again.
    if (statusNotifierHostAtShow_)
        return !*statusNotifierHostAtShow_;
    return !StatusNotifierHostWatcher::canWatch() || !StatusNotifierHostWatcher::hostAvailable();
}

} // namespace platform
