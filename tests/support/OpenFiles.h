#pragma once

#include <boost/filesystem/path.hpp>

namespace Quorvel::Testing
{
// True while the file at `path` is open: in this process (POSIX, where
// only this process is asked) or in any (Windows).
bool IsHeldOpen(const boost::filesystem::path& path);
} // namespace Quorvel::Testing
