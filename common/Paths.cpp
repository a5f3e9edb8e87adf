#include "common/Paths.h"

#include "platform/ModulePath.h"
#include "platform/PathSeparators.h"

#include <cstdio>

namespace Quorvel
{
namespace
{
// A drive path ("c:\..." or "c:/...") gets its drive letter in upper case.
void UpperCaseDriveLetter(std::string& path)
{
    if (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
        path[0] >= 'a' && path[0] <= 'z')
        path[0] = static_cast<char>(path[0] - 'a' + 'A');
}
} // namespace

bool GetKnownFolderPath(KnownFolder folder, std::string& out)
{
    std::string found;
    if (!Platform::LookupKnownFolder(folder, found) || found.empty())
        return false;
    out = found;
    return true;
}

bool GetUserStateFolder(std::string& out)
{
    std::string state;
    if (!GetKnownFolderPath(KnownFolder::UserState, state))
        return false;
    out = state + Platform::PreferredPathSeparator() + "Quorvel";
    return true;
}

std::string GetDyLibFullPath()
{
    std::string path;
    int systemError = 0;
    if (!Platform::ModuleFileOf(reinterpret_cast<const void*>(&GetDyLibFullPath), path, systemError))
    {
        std::fprintf(stderr, "GetModuleFileNameA returned %d\n", systemError);
        return std::string();
    }
    UpperCaseDriveLetter(path);
    return path;
}

std::string TrimTrailingSeparators(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && Platform::IsPathSeparator(path[end - 1]))
        --end;
    return path.substr(0, end);
}

std::string ParentDirectory(const std::string& path)
{
    std::string trimmed = TrimTrailingSeparators(path);
    const char separator = Platform::PreferredPathSeparator();
    for (char& c : trimmed)
        if (Platform::IsPathSeparator(c))
            c = separator;
    const size_t last = trimmed.rfind(separator);
    return last == std::string::npos ? std::string() : trimmed.substr(0, last);
}

std::string FileNameOf(const std::string& path)
{
    const size_t last = path.rfind(Platform::PreferredPathSeparator());
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string StripExtension(const std::string& text)
{
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || text.find(Platform::PreferredPathSeparator(), dot) != std::string::npos)
        return text;
    return text.substr(0, dot);
}

std::string QuotedPath(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path)
    {
        if (c == '"' || c == '&')
            quoted += '&';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
} // namespace Quorvel
