#pragma once

#include <cstdint>
#include <string>

namespace Quorvel::Platform
{
// An exclusive lock on a file, shared with no other process: the first
// holder keeps it until the object goes or the process ends in any way (a
// crash included), since the system drops it with the last open handle. The
// handle is not inherited by programs the process starts or replaces itself
// with. Release deletes the file; a crashed holder leaves it behind, empty,
// for the next one to take. POSIX: flock on a descriptor opened with
// O_CLOEXEC, checked after locking to still be the file at the path (the
// holder may have deleted it meanwhile); a link at the path is not followed
// (O_NOFOLLOW, and on Windows a reparse point is refused). Windows: LockFileEx with
// LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY on a handle that is not
// inheritable, opened with FILE_SHARE_DELETE so the holder can delete it. One
// thread at a time.
class ExclusiveFileLock
{
public:
    enum class Result
    {
        Acquired,
        HeldElsewhere, // another process holds it
        Failed,        // the file cannot be opened or created
    };

    ExclusiveFileLock() = default;
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // Creates the file when it is missing (owner read and write only) and
    // takes the lock without waiting. A lock this object already holds is
    // released first.
    Result TryAcquire(const std::string& path);
    bool IsHeld() const { return handle != InvalidHandle; }
    // Deletes the file and lets go of the lock; nothing when none is held.
    void Release();

private:
    std::string path;
    static constexpr std::intptr_t InvalidHandle = -1;
    std::intptr_t handle = InvalidHandle; // a descriptor, or a HANDLE on Windows
};
} // namespace Quorvel::Platform
