#include "resources-server/src/ManagementCommands.h"

#include "resources-server/src/FolderCheck.h"
#include "resources-server/src/LiveAnswers.h"
#include "resources-server/src/Pruning.h"
#include "resources-server/src/RolloutChange.h"
#include "resources-server/src/Withdrawal.h"

#include "common/BuildSettings.h"
#include "updatemanager/release/ReleaseStatement.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/operations.hpp>

#include <ctime>
#include <iomanip>
#include <ostream>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
constexpr int Done = 0;
constexpr int NotDone = 1;

bool IsFolder(const std::string& folder, std::ostream& err)
{
    boost::system::error_code code;
    if (fs::is_directory(folder, code))
        return true;
    err << "resources-server: release folder " << folder << " is not a folder\n";
    return false;
}

std::string Expiry(const EntryFacts& facts)
{
    if (!facts.Signed())
        return "-";
    const auto statement = UpdateManager::ParseStatement(facts.statement);
    return statement ? UpdateManager::FormatUtcTime(statement->expires) : "unreadable";
}

std::string RolloutCell(const EntryFacts& facts)
{
    return facts.rolloutHalted ? "halted" : std::to_string(facts.rolloutShare) + "%";
}

void ListRow(std::ostream& out, const std::vector<std::string>& cells)
{
    static const int widths[] = {10, 12, 10, 14, 10, 9, 21, 8};
    for (size_t i = 0; i + 1 < cells.size(); ++i)
        out << std::left << std::setw(widths[i]) << cells[i] << " ";
    out << cells.back() << "\n";
}
} // namespace

int ListCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    if (!IsFolder(options.Get("folder"), err))
        return NotDone;
    const ReleaseLayout layout(options.Get("folder"));
    ListRow(out, {"CHANNEL", "SKU", "VERSION", "TYPE/PLATFORM", "SIZE", "SIGNED", "EXPIRES", "FILE", "ROLLOUT"});
    for (const LiveAnswer& answer : FindLiveAnswers(layout))
    {
        std::string json;
        std::string error;
        EntryFacts facts;
        const bool read = ReadLiveEntry(answer, json, facts, error);
        const auto file = InstallerOfLink(layout, facts.permalink);
        boost::system::error_code code;
        const bool present = file && fs::is_regular_file(*file, code);
        ListRow(out, {answer.channel.empty() ? "default" : answer.channel, answer.sku,
                      read ? facts.version : "unreadable", answer.type + "/" + answer.platform,
                      facts.size < 0 ? "-" : std::to_string(facts.size),
                      facts.Signed() ? "signed" : "unsigned", Expiry(facts),
                      present ? "present" : "missing", RolloutCell(facts)});
    }
    return Done;
}

int VerifyCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    if (!IsFolder(options.Get("folder"), err))
        return NotDone;
    std::vector<std::string> keys;
    const std::string keyText = options.Get("public-keys", BuildSettings::PublicKeys);
    if (!keyText.empty())
        boost::split(keys, keyText, [](char c) { return c == ';'; });
    const FolderReport report =
        VerifyFolder(ReleaseLayout(options.Get("folder")), keys, UpdateManager::UtcNow());
    for (const std::string& problem : report.problems)
        err << "resources-server: " << problem << "\n";
    if (!report.problems.empty())
    {
        err << "resources-server: " << report.problems.size() << " problem(s) in "
            << report.answers << " answer(s); do not upload this folder\n";
        return NotDone;
    }
    out << "verified " << report.answers << " answer(s) and " << report.files
        << " installer(s)" << (keys.empty() ? "; signatures not checked (no public keys)" : "")
        << "\n";
    return Done;
}

int WithdrawCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    WithdrawRequest request;
    request.folder = options.Get("folder");
    request.channel = options.Get("channel");
    request.type = options.Get("type", "soft");
    request.sku = options.Get("sku");
    request.version = options.Get("version");
    request.platform = BuildSettings::PlatformWord;
    request.now = std::time(nullptr);
    WithdrawOutcome outcome;
    std::string error;
    if (!IsFolder(request.folder, err))
        return NotDone;
    if (!Withdraw(request, outcome, error))
    {
        err << "resources-server: " << error << "\n";
        return NotDone;
    }
    out << "withdrew " << request.sku << " " << request.version << "; "
        << (outcome.restoredVersion.empty()
                ? "no earlier release is left, so the answer " + outcome.answerPath + " is removed"
                : "clients get " + outcome.restoredVersion + " again")
        << "\n";
    return Done;
}

int PruneCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    const std::string keepText = options.Get("keep");
    if (keepText.empty() || keepText.size() > 4 ||
        keepText.find_first_not_of("0123456789") != std::string::npos)
    {
        err << "resources-server: --keep must be a number from 0 to 9999\n";
        return 2;
    }
    if (!IsFolder(options.Get("folder"), err))
        return NotDone;
    PruneOutcome outcome;
    std::string error;
    if (!Prune(ReleaseLayout(options.Get("folder")), std::stoi(keepText), outcome, error))
    {
        err << "resources-server: " << error << "\n";
        return NotDone;
    }
    for (const std::string& folder : outcome.removed)
        out << "removed " << folder << "\n";
    out << "pruned " << outcome.removed.size() << " version folder(s), " << outcome.bytes
        << " bytes\n";
    return Done;
}
int RolloutCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    RolloutRequest request;
    if (!ParsePercent(options.Get("percent"), request.share))
    {
        err << "resources-server: --percent must be a whole percent from 0 to 100\n";
        return NotDone;
    }
    if (!IsFolder(options.Get("folder"), err))
        return NotDone;
    request.folder = options.Get("folder");
    request.sku = options.Get("sku");
    request.type = options.Get("type", "soft");
    request.channel = options.Get("channel");
    request.platform = options.Get("platform", BuildSettings::PlatformWord);
    RolloutOutcome outcome;
    std::string error;
    if (!ChangeRollout(request, outcome, error))
    {
        err << "resources-server: " << error << "\n";
        return NotDone;
    }
    out << request.sku << " " << outcome.version << " is offered to " << request.share
        << "% of installations (was " << outcome.previousShare << "%)\n";
    return Done;
}
} // namespace Quorvel::Tools
