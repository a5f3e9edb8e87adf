#pragma once

#include "resources-server/src/ReleaseLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
struct PruneOutcome
{
    std::vector<std::string> removed; // version folders, below the release folder
    int64_t bytes = 0;
};

// Removes old installers: per channel and SKU, every version folder of files/
// that no answer links into, beyond the newest `keep` such folders; their
// history entries go too. All doomed folders are first renamed to hidden
// names (which no server serves), then deleted; should one rename fail, the
// others are renamed back and nothing is removed. Refused when an answer
// cannot be read, since what it links to is then unknown.
bool Prune(const ReleaseLayout& layout, int keep, PruneOutcome& outcome, std::string& error);
} // namespace Quorvel::Tools
