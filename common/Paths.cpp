#include "Paths.h"

#include "platform/ModulePath.h"

#include <cstdio>

namespace Quorvel
{
bool GetKnownFolderPath(KnownFolder folder, std::string& out)
{
    std::string found;
    if (!Platform::LookupKnownFolder(folder, found) || found.empty())
        return false;
    out = found;
    return true;
}

std::string GetDyLibFullPath()
{
    std::string path;
    if (!Platform::ModuleFileOf(reinterpret_cast<const void*>(&GetDyLibFullPath), path))
    {
        std::fprintf(stderr, "GetModuleFileNameA returned %d\n", -1);
        return std::string();
    }
    return path;
}

std::string TrimTrailingSeparators(const std::string& path)
{
    const size_t last = path.find_last_not_of('/');
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ParentDirectory(const std::string& path)
{
    const std::string trimmed = TrimTrailingSeparators(path);
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StripExtension(const std::string& text)
{
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || text.find('/', dot) != std::string::npos)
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
