#include "updatemanager/src/DownloadFileBuffer.h"

#include "platform/OwnFile.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <utility>

namespace Quorvel::UpdateManager
{
namespace
{
const std::streampos BadPosition = std::streampos(std::streamoff(-1));
} // namespace

DownloadFileBuffer::DownloadFileBuffer() : buffer(Capacity)
{
    // No put area until a file is open: every write then fails.
    setp(nullptr, nullptr);
}

DownloadFileBuffer::~DownloadFileBuffer()
{
    Close();
}

bool DownloadFileBuffer::Open(const boost::filesystem::path& path, int64_t offset, bool truncate)
{
    return OpenAt(path, offset, false, truncate ? 0 : -1);
}

bool DownloadFileBuffer::OpenCutAt(const boost::filesystem::path& path, int64_t offset)
{
    return OpenAt(path, offset, true, offset);
}

// cutTo: the size the file is cut to; -1 leaves it as it is.
bool DownloadFileBuffer::OpenAt(const boost::filesystem::path& path, int64_t offset, bool create,
                                int64_t cutTo)
{
    Close();
    error.clear();
    const int descriptor = Platform::OpenOwnFile(path, create, error);
    if (descriptor < 0)
        return false;
    file = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(
        descriptor, std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    if (cutTo >= 0 && !Platform::ResizeOwnFile(descriptor, cutTo, error))
    {
        file.reset();
        return false;
    }
    errno = 0;
    if (SeekFile(offset, std::ios_base::beg) == BadPosition)
    {
        error = Platform::SystemErrorText("cannot seek in the file", errno);
        file.reset();
        return false;
    }
    setp(buffer.data(), buffer.data() + buffer.size());
    return true;
}

bool DownloadFileBuffer::Close()
{
    if (!IsOpen())
        return true;
    const bool written = WritePending();
    setp(nullptr, nullptr);
    errno = 0;
    const bool closed = file->close() != nullptr;
    file.reset();
    if (closed)
        return written;
    if (error.empty())
        error = Platform::SystemErrorText("cannot close the file", errno);
    return false;
}

void DownloadFileBuffer::SetObserver(Observer newObserver)
{
    observer = std::move(newObserver);
}

const std::string& DownloadFileBuffer::Error() const
{
    return error;
}

bool DownloadFileBuffer::WritePending()
{
    const std::streamsize count = pptr() - pbase();
    if (count == 0)
        return true;
    // One large write; the file buffer passes it straight to the system.
    errno = 0;
    const std::streamsize written = file->sputn(pbase(), count);
    if (written > 0 && observer)
        observer(pbase(), static_cast<size_t>(written));
    pendingStart += written;
    setp(buffer.data(), buffer.data() + buffer.size());
    if (written == count)
        return true;
    if (error.empty())
        error = Platform::SystemErrorText("write error", errno);
    return false;
}

DownloadFileBuffer::int_type DownloadFileBuffer::overflow(int_type c)
{
    if (!IsOpen() || !WritePending())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DownloadFileBuffer::sync()
{
    if (!IsOpen())
        return 0;
    return WritePending() && file->pubsync() == 0 ? 0 : -1;
}

DownloadFileBuffer::pos_type DownloadFileBuffer::seekoff(off_type offset,
                                                         std::ios_base::seekdir way,
                                                         std::ios_base::openmode which)
{
    if (!IsOpen() || (which & std::ios_base::out) == 0)
        return BadPosition;
    // The transfer asks for the write position after every chunk.
    if (offset == 0 && way == std::ios_base::cur)
        return pos_type(off_type(pendingStart + (pptr() - pbase())));
    if (!WritePending())
        return BadPosition;
    return SeekFile(offset, way);
}

DownloadFileBuffer::pos_type DownloadFileBuffer::seekpos(pos_type position,
                                                         std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

DownloadFileBuffer::pos_type DownloadFileBuffer::SeekFile(off_type offset,
                                                          std::ios_base::seekdir way)
{
    const pos_type position = file->pubseekoff(offset, way, std::ios_base::out);
    if (position != BadPosition)
        pendingStart = off_type(position);
    return position;
}
} // namespace Quorvel::UpdateManager
