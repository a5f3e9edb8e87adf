#pragma once

#include <string>

namespace Quorvel::Platform
{
enum class KnownFolder
{
    ProgramData,
    Downloads,
    Profile,
    ProgramFilesX86,
    ProgramFilesX64,
};

// Resolves a known folder to a path without trailing separator.
// Downloads: $XDG_DOWNLOAD_DIR, else XDG_DOWNLOAD_DIR= of user-dirs.dirs, else
// ~/Downloads. Profile: $HOME, else the password database. ProgramData:
// /var/lib. Both Program Files folders: /opt. False when unresolvable.
bool LookupKnownFolder(KnownFolder folder, std::string& out);
} // namespace Quorvel::Platform
