#include "platform/AtomicFile.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Quorvel::Platform
{
bool AtomicFile::CreateExclusively(const boost::filesystem::path& path, std::string& error)
{
    // The umask decides the permissions, as for any new file of the user.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
        error = SystemErrorText("cannot create " + path.string(), errno);
        return false;
    }
    ::close(descriptor);
    return true;
}
} // namespace Quorvel::Platform
