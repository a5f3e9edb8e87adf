#include "DownloadFileBuffer.h"

namespace Quorvel::UpdateManager
{
namespace
{
const std::streampos BadPosition = std::streampos(std::streamoff(-1));
}

DownloadFileBuffer::DownloadFileBuffer() : buffer(Capacity)
{
    // No put area until a file is open: every write then fails.
    setp(nullptr, nullptr);
}

DownloadFileBuffer::~DownloadFileBuffer()
{
    Close();
}

bool DownloadFileBuffer::Open(const std::string& path, int64_t offset, bool truncate)
{
    Close();
    std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out | std::ios_base::binary;
    if (truncate)
        mode |= std::ios_base::trunc;
    if (file.open(path, mode) == nullptr)
        return false;
    if (SeekFile(offset, std::ios_base::beg) == BadPosition)
        return false;
    setp(buffer.data(), buffer.data() + buffer.size());
    return true;
}

bool DownloadFileBuffer::Close()
{
    if (!file.is_open())
        return true;
    const bool written = WritePending();
    setp(nullptr, nullptr);
    return file.close() != nullptr && written;
}

void DownloadFileBuffer::SetWriteObserver(std::function<void(const char*, size_t)> observer)
{
    writeObserver = std::move(observer);
}

bool DownloadFileBuffer::WritePending()
{
    const std::streamsize count = pptr() - pbase();
    if (count == 0)
        return true;
    if (writeObserver)
        writeObserver(pbase(), static_cast<size_t>(count));
    // One large write; the file buffer passes it straight to the system.
    const std::streamsize written = file.sputn(pbase(), count);
    pendingStart += written;
    setp(buffer.data(), buffer.data() + buffer.size());
    return written == count;
}

DownloadFileBuffer::int_type DownloadFileBuffer::overflow(int_type c)
{
    if (!file.is_open() || !WritePending())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DownloadFileBuffer::sync()
{
    if (!file.is_open())
        return 0;
    return WritePending() && file.pubsync() == 0 ? 0 : -1;
}

DownloadFileBuffer::pos_type DownloadFileBuffer::seekoff(off_type offset,
                                                         std::ios_base::seekdir way,
                                                         std::ios_base::openmode which)
{
    if (!file.is_open() || (which & std::ios_base::out) == 0)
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
    const pos_type position = file.pubseekoff(offset, way, std::ios_base::out);
    if (position != BadPosition)
        pendingStart = off_type(position);
    return position;
}
} // namespace Quorvel::UpdateManager
