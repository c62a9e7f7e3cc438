#pragma once

// A real gnome-keyring on the test's private session bus: its login keyring
// created unlocked with a known password and made the default collection.

#include <QProcess>

class KeyringDaemon {
public:
    KeyringDaemon() = default;
    ~KeyringDaemon();
    KeyringDaemon(const KeyringDaemon &) = delete;
    KeyringDaemon &operator=(const KeyringDaemon &) = delete;

    // Waits until the Secret Service answers with its default collection;
    // false when it did not come up.
    bool start();
    void stop();
    // Stops the daemon in its tracks, and lets it go on: while paused it
    // still owns its name on the bus, and every call to it waits unanswered,
    // as with a Secret Service that hangs.
    bool pause();
    bool resume();

private:
    QProcess process_;
};
