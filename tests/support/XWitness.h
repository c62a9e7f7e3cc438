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

// A client that listens through XInput 2, as input tools do: key, button
// and motion events and raw events of every device, physical and master, on
// the root window, where they arrive unless a window below takes them; its
// own focused window takes none. (An XInput 2 selection on a window takes its
// events from the core selections of every client there, so this witness and
// an XWitness are not used together.)
class XInputWitness : public XPeer {
public:
    explicit XInputWitness(const QRect &area);

    // XInput 2.2 is there and the selections were taken.
    bool isListening() const { return opcode_ != 0; }
    xcb_window_t window() const { return window_; }
    void takeFocus() const;
    XInputCounts collect();
    void reset();

private:
    xcb_window_t window_ = XCB_NONE;
    std::uint8_t opcode_ = 0;
    XInputCounts counts_;
};

} // namespace xpeer
