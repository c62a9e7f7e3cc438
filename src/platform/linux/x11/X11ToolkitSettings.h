#pragma once

// How Qt's own X11 connection is to be made, set just before the application
// object makes it and taken back just after, so that no program started
// from here (the browser, a file manager) inherits it.
//
// Qt is told not to draw through shared-memory images. With them, each
// update waits on the server before Qt draws into an image the server may
// still be reading, a round trip through Qt's X thread. Every update while
// cleaning is small (a letter box or two per key), so the image is cheaper
// sent whole. A setting the user made themselves is left as it is.

namespace platform {

class X11ToolkitSettings {
public:
    // Before the application object.
    void apply();
    // Once it exists: what apply() set leaves the environment.
    void withdraw();

private:
    bool set_ = false;
};

} // namespace platform
