#pragma once

#include "support/XPeer.h"

#include <QString>

#include <cstdint>

namespace xpeer {

// A client that types, clicks, moves and scrolls through XTEST, as a user
// would. Keys go by keysym (looked up in the server's keymap) or, where a
// test names the key itself, by keycode.
class XTypist : public XPeer {
public:
    // Press and release of the key that yields keysym, or of a letter. These
    // only queue the events (key() sends them on); flush() waits for them.
    void key(std::uint32_t keysym);
    void press(std::uint32_t keysym);
    void release(std::uint32_t keysym);
    void type(const QString &letters);
    // One press or release, handled by the server before this returns.
    void sendKey(std::uint8_t keycode, bool down);
    void sendButton(std::uint8_t button, bool down);
    void click(std::uint8_t button = 1);
    void moveTo(int x, int y);
    void scroll(int steps = 1);
    // Everything typed has reached the server (and thereby every grab).
    void flush() const { sync(); }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
};

// A keysym for a Latin-1 letter or digit.
std::uint32_t keysymOf(QChar c);

namespace keysym {
inline constexpr std::uint32_t capsLock = 0xffe5;
inline constexpr std::uint32_t shiftL = 0xffe1;
inline constexpr std::uint32_t f7 = 0xffc4;
} // namespace keysym

} // namespace xpeer
