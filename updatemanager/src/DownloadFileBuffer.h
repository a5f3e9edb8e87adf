#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <ext/stdio_filebuf.h>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// Output buffer of a download's destination file, for one thread. It gathers
// the transfer's small chunks into large writes, and answers the write
// position (tellp) from its own count instead of asking the file system on
// every chunk. The file is opened for reading and writing as raw bytes, as
// one of the updater's own (Platform::OpenOwnFile); a write error makes the
// stream bad, and Error tells why. An
// observer sees every byte as it is written to the file.
class DownloadFileBuffer : public std::streambuf
{
public:
    // Large enough to cut the system calls many times over, small enough to
    // stay in a core's cache while the system copies it out.
    static constexpr size_t Capacity = 1 << 16;

    DownloadFileBuffer();
    ~DownloadFileBuffer() override; // writes what is pending
    DownloadFileBuffer(const DownloadFileBuffer&) = delete;
    DownloadFileBuffer& operator=(const DownloadFileBuffer&) = delete;

    // Opens `path` (truncated when asked) with the write position at
    // `offset`; false when the file cannot be opened or the seek fails. A
    // symbolic link (on Windows any reparse point) at `path` is never
    // followed: it fails the open.
    bool Open(const boost::filesystem::path& path, int64_t offset, bool truncate);
    // The same for a file that may be missing: created then, else cut to the
    // `offset` bytes before the write position.
    bool OpenCutAt(const boost::filesystem::path& path, int64_t offset);
    // Writes what is pending and closes; false when a write failed.
    bool Close();
    // Called with each run of bytes once the file has taken it.
    using Observer = std::function<void(const char* data, size_t size)>;
    void SetObserver(Observer observer);
    // The system's reason for the last failed open or write; "" when none failed.
    const std::string& Error() const;

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    bool OpenAt(const boost::filesystem::path& path, int64_t offset, bool create, int64_t cutTo);
    bool IsOpen() const { return file != nullptr; }
    bool WritePending();
    pos_type SeekFile(off_type offset, std::ios_base::seekdir way);

    // Over the descriptor of the platform's own-file open, which it owns.
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> file;
    std::vector<char> buffer;
    int64_t pendingStart = 0; // file position of the first pending byte
    Observer observer;
    std::string error;
};
} // namespace Quorvel::UpdateManager
