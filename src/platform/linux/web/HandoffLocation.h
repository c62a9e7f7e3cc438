#pragma once

// Where the running instance takes callback URLs from a second Quellpad
// process: a socket and its lock file in a directory of this user's own
// inside $XDG_RUNTIME_DIR. The runtime directory is trusted only when it is
// a directory owned by this user with mode 0700 (what the XDG base directory
// rules promise); otherwise there is no location at all and no hand-off.

#include <QString>

#include <optional>

namespace platform {

struct HandoffLocation {
    QString directory;  // $XDG_RUNTIME_DIR/quellpad, mode 0700
    QString socketPath; // directory + "/handoff"
    QString lockPath;   // directory + "/handoff.lock"

    // The location, creating the directory when create is set. None when the
    // runtime directory is unset or untrusted, or when the directory exists
    // as something other than a 0700 directory of this user.
    static std::optional<HandoffLocation> find(bool create);
};

// One message is one URL followed by a newline, at most this long in all.
inline constexpr int handoffMessageLimit = 8 * 1024;
// Or this word and a newline: a second start asks the instance to show
// itself. No URL is only a word, so the two never meet.
inline constexpr char handoffReopenMessage[] = "reopen";

} // namespace platform
