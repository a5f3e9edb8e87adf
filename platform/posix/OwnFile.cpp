#include "platform/OwnFile.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvel::Platform
{
int OpenOwnFile(const boost::filesystem::path& path, bool create, std::string& error)
{
    // O_NONBLOCK keeps a FIFO from blocking the open until the type test.
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0)
    {
        error = SystemErrorText("cannot open the file", errno);
        return -1;
    }
    struct stat info{};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(descriptor);
        error = "cannot open the file: not a regular file";
        return -1;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

int CreatePrivateFile(const boost::filesystem::path& path, std::string& error)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        error = SystemErrorText("cannot create " + path.string(), errno);
    return descriptor;
}

bool ResizeOwnFile(int descriptor, int64_t size, std::string& error)
{
    if (::ftruncate(descriptor, static_cast<off_t>(size)) == 0)
        return true;
    error = SystemErrorText("cannot resize the file", errno);
    return false;
}
} // namespace Quorvel::Platform
