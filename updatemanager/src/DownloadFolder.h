#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace Quorvel::UpdateManager
{
// The name of the updater's own folder inside the user's Downloads folder.
inline constexpr const char* UpdaterFolderName = "Quorvel Updater";

// The folder where everything the updater keeps for one SKU lives (installer,
// confirm file, side files, lock files): "<downloads>/Quorvel Updater/<sku>".
// A name the server gives can then never touch the user's own files. Empty
// when the SKU cannot name one folder (empty, ".", "..", a '/', a '\\' or a
// NUL). An empty Downloads folder gives a path relative to the working folder.
boost::filesystem::path ProductDownloadFolder(const std::string& downloadsFolder,
                                              const std::string& sku);

// Creates a product's folder, and the Downloads folder and the updater's
// folder above it when they are missing; the updater's two levels are made
// owner-only (0700). False, with a log line, when a level cannot be made or
// is something else than a folder. Any thread.
bool CreateProductDownloadFolder(const boost::filesystem::path& productFolder);
} // namespace Quorvel::UpdateManager
