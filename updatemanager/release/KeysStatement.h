#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// What the offline root key vouches for: the release and timestamp keys an
// updater is to trust besides its compiled-in ones, until a time. VERSION
// counts up with every new statement; an updater never goes back to a lower
// one. The text form, signed as it stands:
//
//   quorvel-keys-1\n
//   version VERSION\n
//   issued ISSUED\n
//   expires EXPIRES\n
//   release KEY\n            (one or more)
//   timestamp KEY\n          (none or more)
//   root KEYID\n
//
// VERSION is a decimal number from 1 without leading zeros; KEY a public
// key as 64 lower-case hexadecimal digits; KEYID the root key's id (KeyIdOf);
// the times UTC as YYYY-MM-DDTHH:MM:SSZ.
struct KeysStatement
{
    uint64_t version = 0;
    std::time_t issued = 0;
    std::time_t expires = 0;
    std::vector<std::string> releaseKeys;
    std::vector<std::string> timestampKeys;
    std::string rootKeyId;
};

std::string FormatKeysStatement(const KeysStatement& statement);
// Nothing when the text is not exactly the form above.
std::optional<KeysStatement> ParseKeysStatement(const std::string& text);
} // namespace Quorvel::UpdateManager
