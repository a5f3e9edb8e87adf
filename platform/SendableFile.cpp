#include "platform/SendableFile.h"

#include <boost/filesystem/operations.hpp>

#include <utility>

namespace fs = boost::filesystem;

namespace Quorvel::Platform
{
namespace
{
// Element by element, so that "/srv/site2" is not inside "/srv/site"; the
// "." a trailing separator leaves in the root names no further folder.
bool LiesInside(const fs::path& root, const fs::path& file)
{
    auto filePart = file.begin();
    for (const fs::path& rootPart : root)
    {
        if (rootPart.empty() || rootPart == ".")
            continue;
        if (filePart == file.end() || filePart->generic_string() != rootPart.generic_string())
            return false;
        ++filePart;
    }
    return filePart != file.end();
}
} // namespace

SendableFile SendableFile::OpenInside(const std::string& root, const std::string& path)
{
    SendableFile file(path);
    if (file.Size() < 0)
        return {};
    std::string real;
    boost::system::error_code code;
    // Without the open file's own path, the walk along the path is the best
    // there is, though the path may change after it.
    if (!file.FinalPath(real))
        real = fs::canonical(path, code).string();
    if (code)
        return {};
    if (LiesInside(root, real))
        return file;
    // A root given through a link, or with "..", is resolved only when the
    // plain comparison fails, so a canonical root costs no walk.
    const fs::path realRoot = fs::canonical(root, code);
    if (!code && LiesInside(realRoot, real))
        return file;
    return {};
}

SendableFile::~SendableFile()
{
    Close();
}

SendableFile::SendableFile(SendableFile&& other) noexcept
    : handle(std::exchange(other.handle, Closed)),
      size(std::exchange(other.size, -1)),
      modified(other.modified)
{
}

SendableFile& SendableFile::operator=(SendableFile&& other) noexcept
{
    if (this != &other)
    {
        Close();
        handle = std::exchange(other.handle, Closed);
        size = std::exchange(other.size, -1);
        modified = other.modified;
    }
    return *this;
}
} // namespace Quorvel::Platform
