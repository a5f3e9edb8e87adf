#include "platform/KnownFolders.h"

#include "platform/windows/WideText.h"

#include <cstdio>

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace Quorvel::Platform
{
namespace
{
const KNOWNFOLDERID& FolderId(KnownFolder folder)
{
    switch (folder)
    {
    case KnownFolder::ProgramData:
        return FOLDERID_ProgramData;
    case KnownFolder::Downloads:
        return FOLDERID_Downloads;
    case KnownFolder::Profile:
        return FOLDERID_Profile;
    case KnownFolder::ProgramFilesX86:
        return FOLDERID_ProgramFilesX86;
    case KnownFolder::UserState:
        return FOLDERID_LocalAppData;
    case KnownFolder::ProgramFilesX64:
        break;
    }
    return FOLDERID_ProgramFilesX64;
}
} // namespace

bool LookupKnownFolder(KnownFolder folder, std::string& out)
{
    PWSTR wide = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FolderId(folder), 0, nullptr, &wide);
    std::wstring path;
    if (SUCCEEDED(result) && wide != nullptr)
        path = wide;
    CoTaskMemFree(wide);
    if (path.empty())
        return false;
    // A folder of any name or length; only text that is no valid UTF-16 has
    // no narrow form.
    std::string narrow;
    if (!Windows::Utf8FromWideStrictly(path, narrow))
    {
        std::printf("GetLastError after WideCharToMultiByte returned %lu\n", GetLastError());
        std::fflush(stdout);
        return false;
    }
    out = narrow;
    return true;
}
} // namespace Quorvel::Platform
