#include "platform/RegularFile.h"

#include "platform/windows/WideText.h"

#include <algorithm>

#include <windows.h>

namespace Quorvel::Platform
{
bool ReadRegularFile(const std::string& path, std::string& out, uint64_t maxSize)
{
    out.clear();
    // A pipe or device in the file's place is opened without waiting and
    // turned away by its type; a folder does not open at all.
    const HANDLE file = CreateFileW(Windows::WideFilePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool read = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
                size.QuadPart >= 0 && static_cast<uint64_t>(size.QuadPart) <= maxSize;
    if (read)
    {
        out.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (read && done < out.size())
        {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 20));
            read = ReadFile(file, &out[done], want, &got, nullptr) != FALSE && got > 0;
            done += got;
        }
    }
    CloseHandle(file);
    if (!read)
        out.clear();
    return read;
}
} // namespace Quorvel::Platform
