#pragma once

#include <string>

namespace Quorvel::UpdateManager
{
// Writes a product's release notes (UTF-8 HTML) as a styled page
// `resourcesFolder` + "temp/" + type + "_" + sku + ".html" and returns the
// page's "file://" URL. The "temp" folder is created only inside an existing
// folder. Returns "" when nothing was written: empty notes, no containing
// folder, notes that are not valid UTF-8, or a file-system error (logged in
// category "description").
std::string WriteReleaseNotesPage(const std::string& resourcesFolder, const std::string& type,
                                  const std::string& sku, const std::string& notes);
} // namespace Quorvel::UpdateManager
