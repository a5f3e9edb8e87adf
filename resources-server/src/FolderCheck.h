#pragma once

#include "resources-server/src/ReleaseLayout.h"
#include "updatemanager/release/ReleaseStatement.h"

#include <string>
#include <vector>

namespace Quorvel::Tools
{
struct FolderReport
{
    size_t answers = 0;
    size_t files = 0;                  // linked files that were checked
    std::vector<std::string> problems; // one line each; none: the folder is fit to ship
};

// What `verify` checks before a folder is uploaded: each answer is readable
// and its entry keeps the answer rules (EntryRules.h) and names this answer's
// SKU; its link names a file of the folder that is there, lies inside the
// folder once links are followed, and has the entry's size, MD5 and SHA-256;
// a signed entry's statement matches the entry, has not expired at `now` and
// is signed by one of `publicKeys`. With keys given, an unsigned entry is a
// problem too (an updater built with them refuses it); without, signatures
// are not checked.
FolderReport VerifyFolder(const ReleaseLayout& layout, const std::vector<std::string>& publicKeys,
                          UpdateManager::UtcSeconds now);
} // namespace Quorvel::Tools
