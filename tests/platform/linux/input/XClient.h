#pragma once

#include <QList>
#include <QPoint>

#include <xcb/xcb.h>

#include <cstdint>

// Another X client in the test: it tries to grab what the tap holds, types
// and clicks through XTEST as a user would, owns witness and intruder
// windows and reads the server's state back.
class XClient {
public:
    XClient();
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool isConnected() const;
    xcb_connection_t *connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // Grab status codes (XCB_GRAB_STATUS_*); the grab is kept.
    std::uint8_t grabKeyboard();
    std::uint8_t grabPointer();
    void ungrab();
    // Grabs and at once releases; true when the grab was granted.
    bool canGrabKeyboard();
    bool canGrabPointer();

    void key(std::uint8_t keycode, bool press);
    void button(std::uint8_t button, bool press);
    void moveTo(int x, int y);
    // Waits until the server has handled every request sent so far.
    void sync();

    QPoint pointerPosition();
    bool capsLocked();
    // Whether the cursor on screen now is fully transparent.
    bool cursorIsBlank();

    // A mapped window of this client; override-redirect ones are stacked by nobody but us.
    xcb_window_t createWindow(bool overrideRedirect, int x, int y, int width, int height);
    void raise(xcb_window_t window);
    // Children of the root, bottom first.
    QList<xcb_window_t> stackingOrder();

    // A focused window that listens to keys, buttons and motion.
    void createWitness();
    // Input events the witness has received since the last call.
    int takeWitnessEvents();

private:
    xcb_connection_t *c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t witness_ = XCB_NONE;
};
