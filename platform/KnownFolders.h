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
    // The user's own folder for what a program keeps between runs, apart
    // from the Downloads folder.
    UserState,
};

// Resolves a known folder to a path without trailing separator.
// Downloads: $XDG_DOWNLOAD_DIR, else XDG_DOWNLOAD_DIR= of user-dirs.dirs, else
// ~/Downloads. Profile: $HOME, else the password database. ProgramData:
// /var/lib. Both Program Files folders: /opt. UserState: $XDG_STATE_HOME
// when it is an absolute path, else ~/.local/state (Windows: the local
// application-data folder). False when unresolvable.
bool LookupKnownFolder(KnownFolder folder, std::string& out);
} // namespace Quorvel::Platform
