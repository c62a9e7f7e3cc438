#pragma once

#include "support/WitnessCounts.h"
#include "support/XPeer.h"

#include <QRect>

#include <cstdint>
#include <optional>

namespace xpeer {

// A client that stands for every other program while the lock runs: a
// focused window that listens to keys, buttons and motion, and optionally a
// hotkey grabbed on the root window. It counts everything that reaches it.
class XWitness : public XPeer {
public:
    // The window covers area, is mapped and holds the input focus; the
    // hotkey, if any, is grabbed with any modifiers.
    explicit XWitness(const QRect &area, std::optional<std::uint32_t> hotkeySym = std::nullopt);

    xcb_window_t window() const { return window_; }
    void takeFocus() const;
    // Reads what has arrived up to now (after a round trip) and adds it up.
    WitnessCounts collect();
    // Forgets everything that has arrived up to now.
    void reset();

private:
    xcb_window_t window_ = XCB_NONE;
    std::uint8_t hotkey_ = 0;
    WitnessCounts counts_;
};

} // namespace xpeer
