#include "updatemanager/src/AnswerKeys.h"

#include "updatemanager/release/KeysStatement.h"
#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"

#include <optional>

namespace Quorvel::UpdateManager
{
namespace
{
AnswerKeys Unused(const std::string& problem)
{
    AnswerKeys keys;
    keys.problem = "the keys statement of the answer is not used: " + problem;
    return keys;
}
} // namespace

AnswerKeys KeysOfAnswer(const std::string& statement, const std::string& signature,
                        const std::vector<std::string>& rootKeys, uint64_t seenVersion,
                        std::time_t now)
{
    if (rootKeys.empty() || statement.empty())
        return {};
    const std::optional<KeysStatement> keys = ParseKeysStatement(statement);
    if (!keys)
        return Unused("it is not in the form this updater reads");
    const std::string root = KeyWithId(rootKeys, keys->rootKeyId);
    if (root.empty() || !IsSignedByAny({root}, statement, signature))
        return Unused("it is not signed by a trusted root key");
    if (keys->expires <= now)
        return Unused("it expired at " + FormatUtcTime(keys->expires));
    if (keys->version < seenVersion)
        return Unused("its version " + std::to_string(keys->version) + " is below version " +
                      std::to_string(seenVersion) + ", which this updater has used");
    AnswerKeys used;
    used.releaseKeys = keys->releaseKeys;
    used.timestampKeys = keys->timestampKeys;
    used.version = keys->version;
    return used;
}
} // namespace Quorvel::UpdateManager
