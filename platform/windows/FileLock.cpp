#include "platform/FileLock.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace Quorvel::Platform
{
ExclusiveFileLock::~ExclusiveFileLock()
{
    Release();
}

ExclusiveFileLock::Result ExclusiveFileLock::TryAcquire(const std::string& lockPath)
{
    Release();
    // Not inheritable (no security attributes); FILE_SHARE_DELETE lets the
    // holder delete the file while others have it open. A reparse point at
    // the name is opened itself, and refused, never followed.
    const HANDLE file =
        CreateFileW(Windows::WideFilePath(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Result::Failed;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    {
        CloseHandle(file);
        return Result::Failed;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole))
    {
        const bool busy = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(file);
        return busy ? Result::HeldElsewhere : Result::Failed;
    }
    handle = reinterpret_cast<std::intptr_t>(file);
    path = lockPath;
    return Result::Acquired;
}

void ExclusiveFileLock::Release()
{
    if (handle == InvalidHandle)
        return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    DeleteFileW(Windows::WideFilePath(path).c_str());
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    handle = InvalidHandle;
    path.clear();
}
} // namespace Quorvel::Platform
