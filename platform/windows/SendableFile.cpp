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
    if (file == INVALID_HANDLE_VALUE)
        return;
    handle = reinterpret_cast<intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information))
        return;
    size = static_cast<int64_t>((static_cast<uint64_t>(information.nFileSizeHigh) << 32) |
                                information.nFileSizeLow);
    // 100-nanosecond ticks since 1601.
    const uint64_t ticks = (static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                           information.ftLastWriteTime.dwLowDateTime;
    constexpr int64_t TicksBefore1970 = 116444736000000000;
    modified = (static_cast<int64_t>(ticks) - TicksBefore1970) * 100;
}

bool SendableFile::FinalPath(std::string& path) const
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    std::wstring wide(1024, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, &wide[0], static_cast<DWORD>(wide.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Too small a buffer: the length needed is returned, its end included.
    if (length >= wide.size())
    {
        wide.assign(length, L'\0');
        length = GetFinalPathNameByHandleW(file, &wide[0], static_cast<DWORD>(wide.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= wide.size())
        return false;
    wide.resize(length);
    // "\\?\C:\x" and "\\?\UNC\host\share\x", in the form paths are given here.
    const std::wstring unc = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    if (wide.compare(0, unc.size(), unc) == 0)
        wide = L"\\\\" + wide.substr(unc.size());
    else if (wide.compare(0, local.size(), local) == 0)
        wide = wide.substr(local.size());
    return Windows::Utf8FromWideStrictly(wide, path);
}

void SendableFile::Close()
{
    if (handle != Closed)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = Closed;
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
