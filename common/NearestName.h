#pragma once

#include <string>
#include <vector>

namespace Quorvel
{
// The candidate a mistyped word most likely meant: the closest one by edit
// distance (insertions, deletions, substitutions and swaps of two neighbours),
// when it is at most two edits away and closer than every other; empty
// otherwise. Used to suggest an option for a misspelt one.
std::string NearestName(const std::string& word, const std::vector<std::string>& candidates);
} // namespace Quorvel
