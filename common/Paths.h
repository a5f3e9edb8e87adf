#pragma once

#include "platform/KnownFolders.h"

#include <string>

namespace Quorvel
{
using Platform::KnownFolder;

// The folder as narrow text without a trailing separator; false (and `out`
// unchanged) when the folder cannot be resolved.
bool GetKnownFolderPath(KnownFolder folder, std::string& out);

// The updater's own folder inside the user's state folder (KnownFolder::
// UserState), where it keeps what it must remember between runs; false when
// the state folder cannot be resolved. The folder may not exist yet.
bool GetUserStateFolder(std::string& out);

// Full path of the file holding this code (the executable for a static build);
// empty when it cannot be found.
std::string GetDyLibFullPath();

// Path texts with '/' as the separator.
std::string TrimTrailingSeparators(const std::string& path);
std::string ParentDirectory(const std::string& path);
std::string FileNameOf(const std::string& path);
std::string StripExtension(const std::string& text);

// A path as the file-system library writes it on a stream: between double
// quotes, with each '"' and '&' inside preceded by '&'.
std::string QuotedPath(const std::string& path);
} // namespace Quorvel
