#pragma once

// The benchmark's typist: it must cost next to nothing beside the lock it
// types at, so floods measure the lock. Key codes are looked up once, when it
// connects; each key is one raw XTEST request (xcb_test_fake_input), queued
// until flush() (no round trip) or sync() (one round trip).

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <string_view>

class Typist {
public:
    Typist();
    ~Typist();
    Typist(const Typist &) = delete;
    Typist &operator=(const Typist &) = delete;

    // Connected, with XTEST and a key for every lower-case letter.
    bool isUsable() const { return usable_; }
    xcb_connection_t *connection() const { return connection_; }

    // The key of a lower-case letter, or of Return for '\n'; 0 for none.
    std::uint8_t code(char letter) const;
    void press(std::uint8_t code);
    void release(std::uint8_t code);
    // A press and a release.
    void tap(std::uint8_t code)
    {
        press(code);
        release(code);
    }
    void type(std::string_view letters);
    void moveTo(int x, int y);
    // Sends what is queued.
    void flush();
    // Sends it and waits until the server has taken it in.
    void sync();

private:
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::array<std::uint8_t, 27> codes_{};
    bool usable_ = false;
};
