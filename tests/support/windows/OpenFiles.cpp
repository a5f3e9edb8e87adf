#include "tests/support/OpenFiles.h"

#include <windows.h>

namespace Quorvel::Testing
{
// A file open anywhere cannot be opened without sharing.
bool IsHeldOpen(const boost::filesystem::path& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
    {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}
} // namespace Quorvel::Testing
