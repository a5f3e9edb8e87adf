#pragma once

#include <cstdint>
#include <string>

namespace Quorvel::Platform
{
// A file opened once for reading its bytes out to connections: read at any
// offset, or sent to a socket from the system's cache without passing
// through the process where the system can (Linux: sendfile). Its size and
// time of last write are those of the file as opened, taken in the same
// look, whatever happens to the path meanwhile. Movable; one thread at a time.
class SendableFile
{
public:
    SendableFile() = default;
    // Not open (see IsOpen) when the path cannot be opened for reading.
    explicit SendableFile(const std::string& path);
    // `path` opened when what it names, links followed, is a regular file
    // that lies inside the folder `root`; else not open. Judged from the
    // file as opened, so a path changed meanwhile cannot bring in another.
    static SendableFile OpenInside(const std::string& root, const std::string& path);
    ~SendableFile();
    SendableFile(SendableFile&& other) noexcept;
    SendableFile& operator=(SendableFile&& other) noexcept;
    SendableFile(const SendableFile&) = delete;
    SendableFile& operator=(const SendableFile&) = delete;

    bool IsOpen() const { return handle != Closed; }
    // -1 when it cannot be told, or it is not a regular file.
    int64_t Size() const { return size; }
    // Its last write, in nanoseconds since 1970-01-01 UTC; meaningful when
    // Size is not -1.
    int64_t ModifiedNanoseconds() const { return modified; }
    // Up to `count` bytes from `offset` into `buffer`: how many were read,
    // 0 at the end of the file, -1 on a failure.
    int64_t Read(int64_t offset, char* buffer, int64_t count) const;
    // Up to `count` bytes from `offset` to the connected, non-blocking
    // `socket` (the system's handle of it): how many it took, 0 when it
    // takes none just now, -1 when the connection or the file failed.
    int64_t SendTo(uintptr_t socket, int64_t offset, int64_t count) const;

private:
    static constexpr intptr_t Closed = -1;
    void Close();
    // Where the open file lies now, links resolved; false when it cannot be told.
    bool FinalPath(std::string& path) const;

    intptr_t handle = Closed;  // the system's: a descriptor or a HANDLE
    int64_t size = -1;
    int64_t modified = 0;
};
} // namespace Quorvel::Platform
