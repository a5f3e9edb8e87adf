#include "platform/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Quorvel::Platform
{
ExclusiveFileLock::~ExclusiveFileLock()
{
    Release();
}

ExclusiveFileLock::Result ExclusiveFileLock::TryAcquire(const std::string& path)
{
    Release();
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
    handle = descriptor;
    return Result::Acquired;
}

void ExclusiveFileLock::Release()
{
    if (handle == InvalidHandle)
        return;
    ::close(static_cast<int>(handle));
    handle = InvalidHandle;
}
} // namespace Quorvel::Platform
