#include "updatemanager/release/TimestampStatement.h"

#include "updatemanager/release/HexDigits.h"
#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/release/StatementLines.h"

namespace Quorvel::UpdateManager
{
namespace
{
const std::string Heading = "quorvel-timestamp-1\n";
}

std::string FormatTimestamp(const TimestampStatement& timestamp)
{
    return Heading + "release " + timestamp.release + "\nissued " +
           FormatUtcTime(timestamp.issued) + "\nexpires " + FormatUtcTime(timestamp.expires) +
           "\nkey " + timestamp.keyId + "\n";
}

std::optional<TimestampStatement> ParseTimestamp(const std::string& text)
{
    if (text.compare(0, Heading.size(), Heading) != 0)
        return std::nullopt;
    StatementLines lines(text, Heading.size());
    TimestampStatement timestamp;
    std::string issued;
    std::string expires;
    if (!lines.Line("release", timestamp.release) || !lines.Line("issued", issued) ||
        !lines.Line("expires", expires) || !lines.Line("key", timestamp.keyId) || !lines.AtEnd())
        return std::nullopt;
    const std::optional<std::time_t> issuedTime = ParseUtcTime(issued);
    const std::optional<std::time_t> expiresTime = ParseUtcTime(expires);
    if (!IsLowerHex(timestamp.release, 64) || !IsLowerHex(timestamp.keyId, 16) || !issuedTime ||
        !expiresTime)
        return std::nullopt;
    timestamp.issued = *issuedTime;
    timestamp.expires = *expiresTime;
    return timestamp;
}
} // namespace Quorvel::UpdateManager
