#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// A version text as four 16-bit parts packed into one number (part 1 highest).
// Fewer than two parts, an empty or non-numeric part, or a part above 65535
// give 0. A leading '+' or '-' is allowed ('-' negates modulo 65536).
uint64_t ParseVersion(const std::string& text);

// Splits at '.', runs of dots counting as one separator; a leading or trailing
// dot still yields an empty part.
std::vector<std::string> SplitVersionParts(const std::string& text);
} // namespace Quorvel::UpdateManager
