#include "platform/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvel::Platform
{
ExclusiveFileLock::~ExclusiveFileLock()
{
    Release();
}

namespace
{
// A holder that deleted the file between our open and our flock leaves us
// locking a file nobody else will ever open: it must still be at the path.
bool StillAtPath(int descriptor, const std::string& path)
{
    struct stat opened{};
    struct stat named{};
    if (::fstat(descriptor, &opened) != 0 || ::lstat(path.c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Deleted files chased before giving up; each needs a holder that released
// within our few system calls.
constexpr int MaxAttempts = 10;
} // namespace

ExclusiveFileLock::Result ExclusiveFileLock::TryAcquire(const std::string& lockPath)
{
    Release();
    for (int attempt = 0; attempt < MaxAttempts; ++attempt)
    {
        const int descriptor =
            ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0)
            return Result::Failed;
        int locked = 0;
        do
            locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0)
        {
            const bool busy = errno == EWOULDBLOCK;
            ::close(descriptor);
            return busy ? Result::HeldElsewhere : Result::Failed;
        }
        if (!StillAtPath(descriptor, lockPath))
        {
            ::close(descriptor);
            continue;
        }
        handle = descriptor;
        path = lockPath;
        return Result::Acquired;
    }
    return Result::Failed;
}

void ExclusiveFileLock::Release()
{
    if (handle == InvalidHandle)
        return;
    // Deleted while still locked, so nobody can lock it in between.
    ::unlink(path.c_str());
    ::close(static_cast<int>(handle));
    handle = InvalidHandle;
    path.clear();
}
} // namespace Quorvel::Platform
