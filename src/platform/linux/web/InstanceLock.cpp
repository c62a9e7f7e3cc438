#include "platform/linux/web/InstanceLock.h"

#include <QLockFile>

namespace platform {

namespace {

// Held from program entry until the hand-off server takes it, or until exit.
std::unique_ptr<QLockFile> &heldAtEntry()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

} // namespace

std::unique_ptr<QLockFile> InstanceLock::tryLock(const QString &path, Result &result)
{
    auto lock = std::make_unique<QLockFile>(path);
    // Only a dead owner makes the lock stale; a live instance keeps it for as
    // long as it runs, however long that is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        result = Result::Taken;
        return lock;
    }
    result =
        lock->error() == QLockFile::LockFailedError ? Result::HeldByAnotherInstance : Result::Unavailable;
    return nullptr;
}

InstanceLock::Result InstanceLock::take(const QString &path)
{
    auto &held = heldAtEntry();
    if (held && held->fileName() == path)
        return Result::Taken;
    Result result;
    auto lock = tryLock(path, result);
    if (lock)
        held = std::move(lock);
    return result;
}

std::unique_ptr<QLockFile> InstanceLock::takeOver(const QString &path)
{
    auto &held = heldAtEntry();
    if (!held || held->fileName() != path)
        return nullptr;
    return std::move(held);
}

} // namespace platform
