#include "resources-server/src/RolloutChange.h"

#include "resources-server/src/AnswerJson.h"
#include "resources-server/src/ReleaseLayout.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "updatemanager/release/JsonFile.h"
#include "updatemanager/release/Rollout.h"

#include <boost/property_tree/ptree.hpp>

#include <vector>

namespace Quorvel::Tools
{
namespace
{
// The answer's entries, parsed; the one of `sku` is `found`.
bool ReadAnswer(const std::string& path, const std::string& sku,
                std::vector<boost::property_tree::ptree>& entries, size_t& found,
                std::string& error)
{
    std::string text;
    std::vector<std::string> texts;
    if (!Platform::ReadRegularFile(path, text, UpdateManager::MaximumJsonFileSize) ||
        !ReadEntries(text, texts, error))
    {
        error = "no release of " + sku + " is live here (" + path + (error.empty() ? "" : ": " + error) + ")";
        return false;
    }
    found = texts.size();
    for (const std::string& entryText : texts)
    {
        entries.emplace_back();
        try
        {
            UpdateManager::ParseJsonText(entryText, path, entries.back());
        }
        catch (const boost::property_tree::ptree_error& bad)
        {
            error = "the answer " + path + " cannot be read: " + bad.what();
            return false;
        }
        if (entries.back().get<std::string>("product_sku", "") == sku)
            found = entries.size() - 1;
    }
    if (found == entries.size())
    {
        error = "the answer " + path + " has no entry of " + sku;
        return false;
    }
    return true;
}
} // namespace

bool ParsePercent(const std::string& text, int& percent)
{
    const auto share = UpdateManager::ParseRolloutShare(text);
    if (share)
        percent = *share;
    return share.has_value();
}

bool ChangeRollout(const RolloutRequest& request, RolloutOutcome& outcome, std::string& error)
{
    const ReleaseLayout layout(request.folder);
    const std::string path =
        layout.AnswerPath(request.channel, request.type, request.sku, request.platform).string();
    outcome.answerPath = path;
    std::vector<boost::property_tree::ptree> entries;
    size_t found = 0;
    if (!ReadAnswer(path, request.sku, entries, found, error))
        return false;
    boost::property_tree::ptree& entry = entries[found];
    outcome.version = entry.get<std::string>("version", "");
    outcome.previousShare = UpdateManager::ReadRolloutShare(entry);
    if (!request.version.empty() && request.version != outcome.version)
    {
        error = "the live release of " + request.sku + " is " + outcome.version + ", not " +
                request.version;
        return false;
    }
    entry.put(UpdateManager::RolloutKey, request.share);
    entry.erase(UpdateManager::RolloutHaltedKey);
    if (request.halt)
        entry.put(UpdateManager::RolloutHaltedKey, true);
    std::vector<std::string> texts;
    for (const auto& each : entries)
        texts.push_back(WriteEntry(each));
    return Platform::WriteFileAtomically(path, WriteAnswer(texts), error);
}
} // namespace Quorvel::Tools
