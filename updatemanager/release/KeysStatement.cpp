#include "updatemanager/release/KeysStatement.h"

#include "updatemanager/release/HexDigits.h"
#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/release/StatementLines.h"

namespace Quorvel::UpdateManager
{
namespace
{
const std::string Heading = "quorvel-keys-1\n";

std::optional<uint64_t> ParseCount(const std::string& text)
{
    if (text.empty() || text.size() > 18 || text[0] == '0' ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(text);
}

// The run of lines named `name`; false when one of them is not a key.
bool ReadKeys(StatementLines& lines, const char* name, std::vector<std::string>& keys)
{
    std::string key;
    while (lines.Line(name, key))
    {
        if (!IsLowerHex(key, 64))
            return false;
        keys.push_back(key);
    }
    return true;
}
} // namespace

std::string FormatKeysStatement(const KeysStatement& statement)
{
    std::string text = Heading + "version " + std::to_string(statement.version) + "\nissued " +
                       FormatUtcTime(statement.issued) + "\nexpires " +
                       FormatUtcTime(statement.expires) + "\n";
    for (const std::string& key : statement.releaseKeys)
        text += "release " + key + "\n";
    for (const std::string& key : statement.timestampKeys)
        text += "timestamp " + key + "\n";
    return text + "root " + statement.rootKeyId + "\n";
}

std::optional<KeysStatement> ParseKeysStatement(const std::string& text)
{
    if (text.compare(0, Heading.size(), Heading) != 0)
        return std::nullopt;
    StatementLines lines(text, Heading.size());
    KeysStatement statement;
    std::string version;
    std::string issued;
    std::string expires;
    if (!lines.Line("version", version) || !lines.Line("issued", issued) ||
        !lines.Line("expires", expires) || !ReadKeys(lines, "release", statement.releaseKeys) ||
        !ReadKeys(lines, "timestamp", statement.timestampKeys) ||
        !lines.Line("root", statement.rootKeyId) || !lines.AtEnd())
        return std::nullopt;
    const std::optional<uint64_t> count = ParseCount(version);
    const std::optional<std::time_t> issuedTime = ParseUtcTime(issued);
    const std::optional<std::time_t> expiresTime = ParseUtcTime(expires);
    if (!count || !issuedTime || !expiresTime || statement.releaseKeys.empty() ||
        !IsLowerHex(statement.rootKeyId, 16))
        return std::nullopt;
    statement.version = *count;
    statement.issued = *issuedTime;
    statement.expires = *expiresTime;
    return statement;
}
} // namespace Quorvel::UpdateManager
