#include "platform/FileVersion.h"

#include "platform/PeVersionResource.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvel::Platform
{
namespace
{
class FileSource : public ByteSource
{
public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }

    // Only regular files: O_NONBLOCK keeps a FIFO from blocking the open, and
    // the type test then turns it, a device or a folder away.
    bool Open(const std::string& path)
    {
        descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        struct stat info{};
        if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
            return false;
        size = static_cast<uint64_t>(info.st_size);
        return true;
    }

    uint64_t Size() const override { return size; }

protected:
    bool ReadWithin(uint64_t offset, void* out, size_t length) const override
    {
        auto* target = static_cast<uint8_t*>(out);
        while (length > 0)
        {
            const ssize_t got = ::pread(descriptor, target, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            // A file that shrank under us reads short: treat it as damaged.
            if (got <= 0)
                return false;
            target += got;
            offset += static_cast<uint64_t>(got);
            length -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int descriptor = -1;
    uint64_t size = 0;
};
} // namespace

bool ReadFixedFileInfo(const boost::filesystem::path& path, FixedFileInfo& out)
{
    FileSource source;
    return source.Open(path.string()) && ReadPeFixedFileInfo(source, out);
}
} // namespace Quorvel::Platform
