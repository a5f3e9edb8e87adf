#include "platform/OwnFile.h"

#include "platform/SystemError.h"
#include "platform/windows/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

namespace Quorvel::Platform
{
namespace
{
// The reparse point itself is opened, never what it leads to; the sharing is
// what the run-time library's own opens allow.
HANDLE OpenWithoutFollowing(const boost::filesystem::path& path, DWORD disposition)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The run-time library's text for a missing file, as the POSIX build says it.
std::string OpenFailure()
{
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return SystemErrorText("cannot open the file", ENOENT);
    return "cannot open the file: " + Windows::LastErrorText();
}
} // namespace

int OpenOwnFile(const boost::filesystem::path& path, bool create, std::string& error)
{
    HANDLE file = OpenWithoutFollowing(path, OPEN_EXISTING);
    // Made only where nothing stands, a dangling link included.
    if (file == INVALID_HANDLE_VALUE && create && GetLastError() == ERROR_FILE_NOT_FOUND)
        file = OpenWithoutFollowing(path, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE)
    {
        error = OpenFailure();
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

int CreatePrivateFile(const boost::filesystem::path& path, std::string& error)
{
    // The wide name: a narrow one would be read in the ANSI code page.
    const int descriptor =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        error = SystemErrorText("cannot create " + path.string(), errno);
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
