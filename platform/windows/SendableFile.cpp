#include "platform/SendableFile.h"

#include "platform/windows/WideText.h"

#include <algorithm>

#include <winsock2.h>
#include <windows.h>

namespace Quorvel::Platform
{
SendableFile::SendableFile(const std::string& path)
{
    const HANDLE file = CreateFileW(Windows::WideFilePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        handle = reinterpret_cast<intptr_t>(file);
}

void SendableFile::Close()
{
    if (handle != Closed)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = Closed;
}

int64_t SendableFile::Size() const
{
    LARGE_INTEGER size{};
    if (handle == Closed || GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_DISK ||
        !GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &size))
        return -1;
    return static_cast<int64_t>(size.QuadPart);
}

int64_t SendableFile::Read(int64_t offset, char* buffer, int64_t count) const
{
    // The offset goes with the read, so the handle keeps no position.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<int64_t>(count, 1 << 20));
    if (ReadFile(reinterpret_cast<HANDLE>(handle), buffer, wanted, &got, &at))
        return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// Windows has no non-blocking zero-copy send: the bytes pass through here.
int64_t SendableFile::SendTo(uintptr_t socket, int64_t offset, int64_t count) const
{
    char buffer[65536];
    const int64_t got = Read(offset, buffer, std::min<int64_t>(count, sizeof buffer));
    if (got <= 0)
        return -1;
    const int sent = ::send(static_cast<SOCKET>(socket), buffer, static_cast<int>(got), 0);
    if (sent == SOCKET_ERROR)
        return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    return sent;
}
} // namespace Quorvel::Platform
