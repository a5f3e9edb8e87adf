#include "resources-server/src/Timestamper.h"

#include "resources-server/src/AnswerRewrite.h"
#include "resources-server/src/SigningKey.h"

#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/TimestampStatement.h"

#include <boost/property_tree/ptree.hpp>

namespace Quorvel::Tools
{
bool Timestamper::StampFolder(const std::string& folder, const SigningKey& key,
                              std::time_t validSeconds, TimestampOutcome& outcome,
                              std::string& error)
{
    UpdateManager::TimestampStatement base;
    base.issued = std::time(nullptr);
    base.expires = base.issued + validSeconds;
    base.keyId = UpdateManager::KeyIdOf(key.PublicKeyText());
    outcome.expires = base.expires;
    const EntryChange stamp = [&](boost::property_tree::ptree& entry, bool& changed,
                                  std::string& reason) {
        const std::string statement = entry.get<std::string>("statement", "");
        if (statement.empty())
            return true;
        UpdateManager::TimestampStatement timestamp = base;
        timestamp.release = UpdateManager::Sha256Text(statement);
        const std::string text = UpdateManager::FormatTimestamp(timestamp);
        const std::string signature = key.Sign(text);
        if (signature.empty())
        {
            reason = "OpenSSL could not sign a timestamp";
            return false;
        }
        entry.put("timestamp", text);
        entry.put("timestamp_signature", signature);
        changed = true;
        return true;
    };
    RewriteCount count;
    const bool done = RewriteAnswers(folder, stamp, count, error);
    outcome.answers = count.answers;
    outcome.entries = count.entries;
    return done;
}
} // namespace Quorvel::Tools
