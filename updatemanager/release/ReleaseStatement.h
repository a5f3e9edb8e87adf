#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace Quorvel::UpdateManager
{
// What a vendor's signature vouches for: one release of one product, until
// a time. Its text form is the bytes that are signed, so publisher and
// client must agree on it to the byte. Statement 2, which `publish` writes:
//
//   quorvel-release-statement-2\n
//   sku SKU\n
//   type TYPE\n
//   channel CHANNEL\n
//   platform PLATFORM\n
//   file FILE\n
//   version VERSION\n
//   size SIZE\n
//   sha256 SHA256\n
//   issued ISSUED\n
//   expires EXPIRES\n
//   downgrade yes\n          (only in a statement that allows a downgrade)
//   key KEYID\n
//
// Statement 1, still read for builds that accept it, has the heading
// "quorvel-release-statement-1" and only the lines sku, type, version, size,
// sha256 and expires, in that order.
//
// In this order, one space after the name, every line ending in one line
// feed, nothing before or after. SKU, TYPE, PLATFORM, FILE and VERSION are 1
// to 128 letters, digits, '.', '_', '-' or '+'; CHANNEL is such a name or
// nothing (the default channel: the line is "channel " and its line feed);
// SIZE is a decimal count of bytes without leading zeros; SHA256 is 64
// lower-case hexadecimal digits; ISSUED and EXPIRES are UTC times as
// YYYY-MM-DDTHH:MM:SSZ; KEYID is 16 lower-case hexadecimal digits
// (KeyIdOf the signing key).
struct ReleaseStatement
{
    int format = 2; // 1 or 2
    std::string sku;
    std::string type;
    std::string channel;  // format 2
    std::string platform; // format 2
    std::string fileName; // format 2
    std::string version;
    int64_t size = 0;
    std::string sha256;
    std::time_t issued = 0; // format 2
    std::time_t expires = 0;
    bool downgrade = false; // format 2
    std::string keyId;      // format 2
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
std::string FormatUtcTime(std::time_t time);
std::optional<std::time_t> ParseUtcTime(const std::string& text);
} // namespace Quorvel::UpdateManager
