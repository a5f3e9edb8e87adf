#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace Quorvel::UpdateManager
{
// What the online timestamp key vouches for: that a server still offered one
// release statement at a time, until a time. A client that requires it cannot
// be kept on an old answer longer than the timestamp lives. The text form,
// signed as it stands:
//
//   quorvel-timestamp-1\n
//   release RELEASE\n
//   issued ISSUED\n
//   expires EXPIRES\n
//   key KEYID\n
//
// with the rules of the release statement: RELEASE is the SHA-256 of the
// release statement's text in 64 lower-case hexadecimal digits, the times are
// UTC as YYYY-MM-DDTHH:MM:SSZ, KEYID names the timestamp key (KeyIdOf).
struct TimestampStatement
{
    std::string release;
    std::time_t issued = 0;
    std::time_t expires = 0;
    std::string keyId;
};

std::string FormatTimestamp(const TimestampStatement& timestamp);
// Nothing when the text is not exactly the form above.
std::optional<TimestampStatement> ParseTimestamp(const std::string& text);
} // namespace Quorvel::UpdateManager
