#include "tests/support/DownloadsFolder.h"

#include <boost/filesystem/operations.hpp>

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
const wchar_t* const ShellFolders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// FOLDERID_Downloads, the entry's name.
const wchar_t* const DownloadsEntry = L"{374DE290-123F-4565-9164-39C4925E467B}";
// The user's own entry while a test redirects it; "Kept" is written once the
// copy is complete, so a redirection that died half-made is never put back.
const wchar_t* const KeptKey = L"Software\\Quorvel Updater Tests\\Downloads folder";
const wchar_t* const KeptMarker = L"Kept";
// Named objects of one session are shared by all its processes.
const wchar_t* const LockName = L"Local\\Quorvel Updater Tests Downloads folder";
// Below CTest's time-out of a test, so that a wait too long fails the test.
constexpr DWORD LockWaitMilliseconds = 240000;

[[noreturn]] void Fail(const std::string& what, LONG code)
{
    throw std::runtime_error("Downloads folder redirection: " + what + " failed with " +
                             std::to_string(code));
}

struct Key
{
    Key(const wchar_t* path, REGSAM access, bool create)
    {
        const LONG result =
            create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr,
                                     &handle, nullptr)
                   : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &handle);
        if (result != ERROR_SUCCESS)
            handle = nullptr;
    }
    ~Key()
    {
        if (handle != nullptr)
            RegCloseKey(handle);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY handle = nullptr;
};

struct Entry
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

std::optional<Entry> ReadEntry(HKEY key, const wchar_t* name)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    Entry entry;
    entry.type = type;
    entry.data.resize(size);
    if (RegQueryValueExW(key, name, nullptr, &type, entry.data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    entry.data.resize(size);
    return entry;
}

void WriteEntry(HKEY key, const wchar_t* name, const Entry& entry)
{
    const LONG result = RegSetValueExW(key, name, 0, entry.type, entry.data.data(),
                                       static_cast<DWORD>(entry.data.size()));
    if (result != ERROR_SUCCESS)
        Fail("writing a registry value", result);
}

Entry TextEntry(const std::wstring& text)
{
    Entry entry;
    entry.type = REG_SZ;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    entry.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return entry;
}

// With the lock held: the user's own entry back in place, if a redirection
// is still in force.
bool PutBackKeptEntry()
{
    std::optional<Entry> kept;
    {
        Key keptKey(KeptKey, KEY_QUERY_VALUE, false);
        if (keptKey.handle == nullptr)
            return false;
        if (ReadEntry(keptKey.handle, KeptMarker))
        {
            Key folders(ShellFolders, KEY_SET_VALUE, true);
            if (folders.handle == nullptr)
                Fail("opening User Shell Folders", static_cast<LONG>(GetLastError()));
            kept = ReadEntry(keptKey.handle, DownloadsEntry);
            if (kept)
                WriteEntry(folders.handle, DownloadsEntry, *kept);
            else
                RegDeleteValueW(folders.handle, DownloadsEntry);
        }
    }
    const LONG result = RegDeleteKeyW(HKEY_CURRENT_USER, KeptKey);
    if (result != ERROR_SUCCESS)
        Fail("removing the kept entry", result);
    return true;
}

class Lock
{
public:
    Lock() : mutex(CreateMutexW(nullptr, FALSE, LockName))
    {
        if (mutex == nullptr)
            Fail("CreateMutexW", static_cast<LONG>(GetLastError()));
        // An abandoned lock is taken too: its holder died, perhaps redirected.
        const DWORD waited = WaitForSingleObject(mutex, LockWaitMilliseconds);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        {
            CloseHandle(mutex);
            throw std::runtime_error(
                "Downloads folder redirection: another test kept it redirected for four minutes");
        }
    }
    ~Lock()
    {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    HANDLE mutex;
};
} // namespace

struct DownloadsFolderRedirect::State
{
    Lock lock;
};

DownloadsFolderRedirect::DownloadsFolderRedirect(const boost::filesystem::path& folder)
    : state(std::make_unique<State>())
{
    PutBackKeptEntry();
    boost::filesystem::create_directories(folder);
    Key folders(ShellFolders, KEY_QUERY_VALUE | KEY_SET_VALUE, true);
    Key keptKey(KeptKey, KEY_SET_VALUE, true);
    if (folders.handle == nullptr || keptKey.handle == nullptr)
        Fail("opening the registry keys", static_cast<LONG>(GetLastError()));
    if (const std::optional<Entry> own = ReadEntry(folders.handle, DownloadsEntry))
        WriteEntry(keptKey.handle, DownloadsEntry, *own);
    Entry marker;
    marker.type = REG_DWORD;
    marker.data.assign(sizeof(DWORD), 0);
    WriteEntry(keptKey.handle, KeptMarker, marker);
    // REG_SZ: the path stands as it is, '%' and all.
    WriteEntry(folders.handle, DownloadsEntry, TextEntry(folder.wstring()));
}

DownloadsFolderRedirect::~DownloadsFolderRedirect()
{
    try
    {
        PutBackKeptEntry();
    }
    catch (const std::exception&)
    {
        // Left for the next redirection or PutBackDownloadsFolder.
    }
}

bool PutBackDownloadsFolder()
{
    Lock lock;
    return PutBackKeptEntry();
}
} // namespace Quorvel::Testing
