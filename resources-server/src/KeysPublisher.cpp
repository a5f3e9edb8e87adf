#include "resources-server/src/KeysPublisher.h"

#include "resources-server/src/AnswerJson.h"
#include "resources-server/src/AnswerRewrite.h"
#include "resources-server/src/SigningKey.h"

#include "platform/AtomicFile.h"
#include "updatemanager/release/JsonFile.h"
#include "updatemanager/release/KeysStatement.h"
#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <optional>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
bool CheckKeys(const KeysRequest& request, std::string& error)
{
    if (request.releaseKeys.empty())
    {
        error = "a keys statement needs at least one release key (--release-key)";
        return false;
    }
    for (const auto* keys : {&request.releaseKeys, &request.timestampKeys})
        for (const std::string& key : *keys)
            if (!UpdateManager::IsPublicKeyText(key))
            {
                error = "'" + key + "' is not a public key as keygen prints it (64 lower-case "
                        "hexadecimal digits)";
                return false;
            }
    if (request.expires <= std::time(nullptr))
    {
        error = "the expiry " + UpdateManager::FormatUtcTime(request.expires) +
                " is not in the future";
        return false;
    }
    return true;
}

// The version the new statement gets: updaters refuse one below what they used.
bool NextVersion(const KeysRequest& request, uint64_t& version, std::string& error)
{
    std::string statement;
    std::string signature;
    uint64_t current = 0;
    if (KeysPublisher::ReadCurrent(request.folder, statement, signature))
        if (const auto keys = UpdateManager::ParseKeysStatement(statement))
            current = keys->version;
    version = request.version == 0 ? current + 1 : request.version;
    if (version > current)
        return true;
    error = "version " + std::to_string(version) + " is not above " + std::to_string(current) +
            ", the version of the folder's keys statement; updaters would refuse it";
    return false;
}
} // namespace

bool KeysPublisher::ReadCurrent(const std::string& folder, std::string& statement,
                                std::string& signature)
{
    boost::system::error_code code;
    const fs::path path = fs::path(folder) / FileName;
    if (!fs::exists(path, code))
        return false;
    try
    {
        boost::property_tree::ptree file;
        UpdateManager::ReadJsonFile(path, file);
        statement = file.get<std::string>("keys");
        signature = file.get<std::string>("keys_signature");
        return true;
    }
    catch (const boost::property_tree::ptree_error&)
    {
        return false;
    }
}

bool KeysPublisher::Publish(const KeysRequest& request, KeysOutcome& outcome, std::string& error)
{
    SigningKey root;
    if (!CheckKeys(request, error) || !root.Load(request.rootKey, error) ||
        !NextVersion(request, outcome.version, error))
        return false;
    UpdateManager::KeysStatement statement;
    statement.version = outcome.version;
    statement.issued = std::time(nullptr);
    statement.expires = request.expires;
    statement.releaseKeys = request.releaseKeys;
    statement.timestampKeys = request.timestampKeys;
    statement.rootKeyId = UpdateManager::KeyIdOf(root.PublicKeyText());
    const std::string text = UpdateManager::FormatKeysStatement(statement);
    const std::string signature = root.Sign(text);
    if (signature.empty())
    {
        error = "OpenSSL could not sign the keys statement";
        return false;
    }
    boost::property_tree::ptree file;
    file.put("keys", text);
    file.put("keys_signature", signature);
    outcome.path = (fs::path(request.folder) / FileName).string();
    if (!Platform::WriteFileAtomically(outcome.path, WriteEntry(file) + "\n", error))
        return false;
    const EntryChange carry = [&](boost::property_tree::ptree& entry, bool& changed,
                                  std::string&) {
        changed = entry.get<std::string>("keys", "") != text;
        entry.put("keys", text);
        entry.put("keys_signature", signature);
        return true;
    };
    RewriteCount count;
    const bool done = RewriteAnswers(request.folder, carry, count, error);
    outcome.answers = count.answers;
    outcome.entries = count.entries;
    return done;
}
} // namespace Quorvel::Tools
