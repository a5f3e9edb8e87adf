#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Quorvel::UpdateManager
{
// What a vendor's signature vouches for: one release of one product, until
// a time. Its text form is the bytes that are signed, so publisher and
// client must agree on it to the byte:
//
//   quorvel-release-statement-1\n
//   sku SKU\n
//   type TYPE\n
//   version VERSION\n
//   size SIZE\n
//   sha256 SHA256\n
//   expires EXPIRES\n
//
// in this order, one space after the name, every line ending in one line
// feed, nothing before or after. SKU, TYPE and VERSION are 1 to 128 letters,
// digits, '.', '_', '-' or '+'; SIZE is a decimal count of bytes without
// leading zeros; SHA256 is 64 lower-case hexadecimal digits; EXPIRES is a UTC
// time as YYYY-MM-DDTHH:MM:SSZ.
// Seconds since 1970-01-01T00:00:00Z, 64-bit on every build: the 32-bit
// Windows build's time_t ends in 2038.
using UtcSeconds = int64_t;

struct ReleaseStatement
{
    std::string sku;
    std::string type;
    std::string version;
    int64_t size = 0;
    std::string sha256;
    UtcSeconds expires = 0;
};

// The text form; the fields must already obey the rules above (ParseStatement
// of the result then gives them back).
std::string FormatStatement(const ReleaseStatement& statement);

// The statement a text states; nothing when the text is not exactly the form
// above (a different order, a repeated or unknown line, a value outside its
// rule, a missing final line feed).
std::optional<ReleaseStatement> ParseStatement(const std::string& text);

// YYYY-MM-DDTHH:MM:SSZ and back; ParseUtcTime gives nothing for any other
// text or an impossible date.
std::string FormatUtcTime(UtcSeconds time);
std::optional<UtcSeconds> ParseUtcTime(const std::string& text);

// The system clock's time now.
UtcSeconds UtcNow();
} // namespace Quorvel::UpdateManager
