#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvel::Platform
{
namespace
{
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};
} // namespace

bool ReadRegularFile(const std::string& path, std::string& out, uint64_t maxSize)
{
    out.clear();
    // O_NONBLOCK keeps a FIFO from blocking the open; the type test then turns
    // it, a device or a folder away. A regular file ignores the flag.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        return false;
    struct stat info{};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > maxSize)
        return false;
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        if (got == 0)
            return true;
        // A file that grows while it is read is held to the same limit.
        if (out.size() + static_cast<size_t>(got) > maxSize)
            break;
        out.append(buffer, static_cast<size_t>(got));
    }
    out.clear();
    return false;
}
} // namespace Quorvel::Platform
