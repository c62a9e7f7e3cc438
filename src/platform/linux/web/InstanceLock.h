#pragma once

// Which process is the running instance: the one holding the lock file beside
// the hand-off socket. Program entry takes it before anything else exists, so
// of two starts at the same moment exactly one goes on; the hand-off server
// of that process takes it over later and keeps it for the rest of the run.
// A lock whose owner died is stale and taken over at once.

#include <QString>

#include <memory>

class QLockFile;

namespace platform {

class InstanceLock {
public:
    enum class Result {
        Taken,                 // this process holds it now
        HeldByAnotherInstance, // a live process of this user holds it
        Unavailable,           // the lock file could not be made
    };

    // Tries the lock at this path once, without waiting.
    static std::unique_ptr<QLockFile> tryLock(const QString &path, Result &result);
    // Takes the lock for this process and keeps it until it is taken over.
    static Result take(const QString &path);
    // The lock take() holds for this path, handed over once; null otherwise.
    static std::unique_ptr<QLockFile> takeOver(const QString &path);
};

} // namespace platform
