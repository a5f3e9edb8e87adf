#include "platform/SendableFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace Quorvel::Platform
{
namespace
{
// What a socket that takes nothing just now, or a signal, gives back.
bool WouldBlock(int code)
{
    return code == EAGAIN || code == EWOULDBLOCK || code == EINTR;
}
} // namespace

// O_NONBLOCK: a FIFO put in the file's place cannot block the open; Size
// then turns it away. O_NOCTTY: nor can a terminal become ours.
SendableFile::SendableFile(const std::string& path)
    : handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
{
    struct stat status
    {
    };
    if (handle == Closed || ::fstat(static_cast<int>(handle), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return;
    size = static_cast<int64_t>(status.st_size);
    modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

bool SendableFile::FinalPath(std::string& path) const
{
#ifdef __linux__
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    // A path that fills the buffer may have been cut; one not absolute is no
    // file's (no /proc mounted, or a name the system made up).
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/')
        return false;
    path.assign(buffer, static_cast<size_t>(length));
    return true;
#else
    (void)path;
    return false;
#endif
}

void SendableFile::Close()
{
    if (handle != Closed)
        ::close(static_cast<int>(handle));
    handle = Closed;
}

int64_t SendableFile::Read(int64_t offset, char* buffer, int64_t count) const
{
    ssize_t got;
    do
        got = ::pread(static_cast<int>(handle), buffer, static_cast<size_t>(count),
                      static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

int64_t SendableFile::SendTo(uintptr_t socket, int64_t offset, int64_t count) const
{
#ifdef __linux__
    off_t from = static_cast<off_t>(offset);
    const ssize_t sent = ::sendfile(static_cast<int>(socket), static_cast<int>(handle), &from,
                                    static_cast<size_t>(count));
#else
    char buffer[65536];
    const int64_t got = Read(offset, buffer, std::min<int64_t>(count, sizeof buffer));
    if (got <= 0)
        return -1;
    const ssize_t sent = ::send(static_cast<int>(socket), buffer, static_cast<size_t>(got), 0);
#endif
    if (sent < 0)
        return WouldBlock(errno) ? 0 : -1;
    // Nothing sent of a non-empty range: the file is shorter than it was.
    return sent == 0 && count > 0 ? -1 : sent;
}
} // namespace Quorvel::Platform
