#include "resources-server/src/Withdrawal.h"

#include "resources-server/src/AnswerJson.h"
#include "resources-server/src/LiveAnswers.h"

#include "platform/AtomicFile.h"
#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/release/Version.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <iterator>
#include <optional>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
struct Earlier
{
    std::string entry;
    EntryFacts facts;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A kept entry that clients could still download: readable, of the version
// its name says, its installer present.
std::optional<Earlier> Usable(const ReleaseLayout& layout, const fs::path& kept)
{
    Earlier earlier;
    std::string error;
    earlier.entry = ReadText(kept);
    while (!earlier.entry.empty() && earlier.entry.back() == '\n')
        earlier.entry.pop_back();
    if (!ReadEntryFacts(earlier.entry, earlier.facts, error) ||
        earlier.facts.version != kept.stem().string())
        return std::nullopt;
    const auto file = InstallerOfLink(layout, earlier.facts.permalink);
    boost::system::error_code code;
    if (!file || !fs::is_regular_file(*file, code))
        return std::nullopt;
    return earlier;
}

// The newest usable release before `version` in the history folder.
std::optional<Earlier> NewestEarlier(const ReleaseLayout& layout, const fs::path& history,
                                     const std::string& version)
{
    const uint64_t withdrawn = UpdateManager::ParseVersion(version);
    std::optional<Earlier> best;
    uint64_t bestVersion = 0;
    boost::system::error_code code;
    for (fs::directory_iterator at(history, code), end; !code && at != end; at.increment(code))
    {
        const uint64_t candidate = UpdateManager::ParseVersion(at->path().stem().string());
        if (at->path().extension() != ".json" || candidate >= withdrawn || candidate <= bestVersion)
            continue;
        if (auto usable = Usable(layout, at->path()))
        {
            best = std::move(usable);
            bestVersion = candidate;
        }
    }
    return best;
}

bool CheckLive(const LiveAnswer& answer, const WithdrawRequest& request, std::string& error)
{
    boost::system::error_code code;
    if (!fs::is_regular_file(answer.path, code))
    {
        error = "no release of " + request.sku + " is live" +
                (request.channel.empty() ? "" : " on channel " + request.channel) + " (" +
                answer.path.string() + ")";
        return false;
    }
    std::string json;
    EntryFacts facts;
    if (!ReadLiveEntry(answer, json, facts, error))
        return false;
    if (facts.version == request.version)
        return true;
    error = "the live release of " + request.sku + " is " + facts.version + ", not " +
            request.version + "; only the live release can be withdrawn";
    return false;
}
} // namespace

bool Withdraw(const WithdrawRequest& request, WithdrawOutcome& outcome, std::string& error)
{
    const ReleaseLayout layout(request.folder);
    const LiveAnswer answer{request.channel, request.type, request.sku, request.platform,
                            layout.AnswerPath(request.channel, request.type, request.sku,
                                              request.platform)};
    outcome.answerPath = answer.path.string();
    if (!CheckLive(answer, request, error))
        return false;
    const fs::path kept = layout.HistoryPath(request.channel, request.type, request.sku,
                                             request.platform, request.version);
    const std::optional<Earlier> earlier = NewestEarlier(layout, kept.parent_path(), request.version);
    if (earlier && earlier->facts.Signed())
    {
        const auto statement = UpdateManager::ParseStatement(earlier->facts.statement);
        if (!statement || statement->expires <= request.now)
        {
            error = "the earlier release " + earlier->facts.version +
                    " has an expired signature; publish it again with --replace instead";
            return false;
        }
    }
    boost::system::error_code code;
    if (!earlier)
    {
        fs::remove(answer.path, code);
    }
    else
    {
        Platform::AtomicFile file(answer.path);
        if (!file.Open(error))
            return false;
        file.Stream() << WriteAnswer({earlier->entry});
        if (!file.Commit(error))
            return false;
        outcome.restoredVersion = earlier->facts.version;
    }
    if (code)
    {
        error = "cannot remove " + answer.path.string() + ": " + code.message();
        return false;
    }
    fs::remove(kept, code);
    return true;
}
} // namespace Quorvel::Tools
