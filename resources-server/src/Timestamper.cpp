#include "resources-server/src/Timestamper.h"

#include "resources-server/src/AnswerJson.h"
#include "resources-server/src/ReleaseLayout.h"
#include "resources-server/src/SigningKey.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "updatemanager/release/JsonFile.h"
#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/TimestampStatement.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <vector>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
// Stored answers are the files named "latest" below an api/resources folder.
bool IsAnswerFile(const fs::path& root, const fs::directory_entry& entry)
{
    boost::system::error_code code;
    if (entry.path().filename() != ReleaseLayout::LatestTag ||
        !fs::is_regular_file(fs::symlink_status(entry.path(), code)))
        return false;
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    return relative.rfind("api/resources/", 0) == 0 ||
           (relative.rfind("channels/", 0) == 0 &&
            relative.find("/api/resources/") != std::string::npos);
}

std::vector<fs::path> AnswerFiles(const fs::path& root, std::string& error)
{
    std::vector<fs::path> files;
    boost::system::error_code code;
    fs::recursive_directory_iterator it(root, code);
    for (; !code && it != fs::recursive_directory_iterator(); it.increment(code))
        if (IsAnswerFile(root, *it))
            files.push_back(it->path());
    if (code)
        error = "cannot read the release folder " + root.string() + ": " + code.message();
    return files;
}

// The entry with a fresh timestamp; false when it has no release statement.
bool StampEntry(boost::property_tree::ptree& entry, const SigningKey& key,
                const UpdateManager::TimestampStatement& base)
{
    const std::string statement = entry.get<std::string>("statement", "");
    if (statement.empty())
        return false;
    UpdateManager::TimestampStatement timestamp = base;
    timestamp.release = UpdateManager::Sha256Text(statement);
    const std::string text = UpdateManager::FormatTimestamp(timestamp);
    entry.put("timestamp", text);
    entry.put("timestamp_signature", key.Sign(text));
    return true;
}

bool StampAnswer(const fs::path& path, const SigningKey& key,
                 const UpdateManager::TimestampStatement& base, TimestampOutcome& outcome,
                 std::string& error)
{
    std::string text;
    std::vector<std::string> entries;
    if (!Platform::ReadRegularFile(path.string(), text, UpdateManager::MaximumJsonFileSize) ||
        !ReadEntries(text, entries, error))
    {
        error = "cannot read the answer " + path.string() + (error.empty() ? "" : ": " + error);
        return false;
    }
    int stamped = 0;
    for (std::string& entryText : entries)
    {
        boost::property_tree::ptree entry;
        UpdateManager::ParseJsonText(entryText, path.string(), entry);
        if (!StampEntry(entry, key, base))
            continue;
        if (entry.get<std::string>("timestamp_signature").empty())
        {
            error = "OpenSSL could not sign a timestamp";
            return false;
        }
        entryText = WriteEntry(entry);
        ++stamped;
    }
    if (stamped == 0)
        return true;
    if (!Platform::WriteFileAtomically(path, WriteAnswer(entries), error))
        return false;
    ++outcome.answers;
    outcome.entries += stamped;
    return true;
}
} // namespace

bool Timestamper::StampFolder(const std::string& folder, const SigningKey& key,
                              std::time_t validSeconds, TimestampOutcome& outcome,
                              std::string& error)
{
    const fs::path root(folder);
    const std::vector<fs::path> files = AnswerFiles(root, error);
    if (!error.empty())
        return false;
    UpdateManager::TimestampStatement base;
    base.issued = std::time(nullptr);
    base.expires = base.issued + validSeconds;
    base.keyId = UpdateManager::KeyIdOf(key.PublicKeyText());
    outcome.expires = base.expires;
    try
    {
        for (const fs::path& file : files)
            if (!StampAnswer(file, key, base, outcome, error))
                return false;
    }
    catch (const boost::property_tree::json_parser_error& bad)
    {
        error = "an answer is not JSON: " + std::string(bad.what());
        return false;
    }
    return true;
}
} // namespace Quorvel::Tools
