#include "platform/OwnFile.h"

#include "platform/SystemError.h"
#include "platform/windows/LastError.h"

#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace Quorvel::Platform
{
int OpenOwnFile(const boost::filesystem::path& path, bool create, std::string& error)
{
    // The reparse point itself is opened, never what it leads to; the
    // sharing is what the run-time library's own opens allow.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        error = "cannot open the file: " + Windows::LastErrorText();
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (!regular)
    {
        CloseHandle(file);
        error = "cannot open the file: not a regular file";
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (descriptor < 0)
    {
        CloseHandle(file);
        error = "cannot open the file: no descriptor for its handle";
    }
    return descriptor;
}

bool ResizeOwnFile(int descriptor, int64_t size, std::string& error)
{
    const errno_t failed = _chsize_s(descriptor, size);
    if (failed == 0)
        return true;
    error = SystemErrorText("cannot resize the file", failed);
    return false;
}
} // namespace Quorvel::Platform
