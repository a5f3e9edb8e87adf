#pragma once

#include <string>

namespace Quorvel::UpdateManager
{
// The names the updater gives its own files in a product's download folder,
// beside the installer it downloads there.
inline constexpr const char* LockSuffix = ".lock";             // SKU + this: one updater per product
inline constexpr const char* PartialRecordSuffix = ".partial"; // installer + this: what a partial file is
inline constexpr const char* ConfirmSuffix = ".confirm";       // installer + this: a complete download
inline constexpr const char* RunFolderPrefix = ".run-";        // + a number: the installer taken to run
// (The temporaries of its whole-or-nothing writes are made exclusively under
// random names, so no download can stand in their place.)

// Whether a release file with this name would land on one of the updater's
// own files: it ends in one of the suffixes or starts with the prefix above.
// Letter case and trailing dots and blanks are ignored, as Windows ignores
// them when it opens a file. The updater downloads no such file and the
// publisher publishes none. Pure, any thread.
bool IsUpdaterOwnFileName(const std::string& name);
} // namespace Quorvel::UpdateManager
