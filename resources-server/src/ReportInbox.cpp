#include "resources-server/src/ReportInbox.h"

#include "resources-server/src/RolloutChange.h"

#include <boost/filesystem/operations.hpp>

#include <ctime>
#include <iomanip>
#include <sstream>
#include <utility>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
constexpr auto RateWindow = std::chrono::minutes(1);
// Beyond this many client addresses the old windows are dropped.
constexpr size_t MaxTrackedClients = 10000;
} // namespace

ReportInbox::ReportInbox(ReportInboxSettings settings, const boost::filesystem::path& folder,
                         std::function<void(const std::string&)> log)
    : settings(std::move(settings)), layout(folder), log(std::move(log)),
      store(this->settings.file, this->settings.rotateBytes)
{
}

bool ReportInbox::Open(std::string& error)
{
    return store.Open(error);
}

bool ReportInbox::Allow(const std::string& client)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(lock);
    if (recent.size() > MaxTrackedClients)
        for (auto at = recent.begin(); at != recent.end();)
            at = now - at->second.first >= RateWindow ? recent.erase(at) : std::next(at);
    auto& [since, count] = recent[client];
    if (count == 0 || now - since >= RateWindow)
    {
        since = now;
        count = 0;
    }
    return ++count <= settings.perClientPerMinute;
}

bool ReportInbox::AnsweringChannel(UpdateManager::OutcomeReport& report) const
{
    boost::system::error_code code;
    const auto answers = [&](const std::string& channel) {
        return fs::is_regular_file(
            layout.AnswerPath(channel, report.type, report.sku, report.platform), code);
    };
    if (!report.channel.empty() && answers(report.channel))
        return true;
    report.channel.clear();
    return answers("");
}

ReportInbox::Taken ReportInbox::Take(const std::string& client, const std::string& document,
                                     std::string& why)
{
    if (!Allow(client))
    {
        why = "more than " + std::to_string(settings.perClientPerMinute) + " reports a minute";
        return Taken::TooMany;
    }
    auto report = UpdateManager::ParseReport(document, why);
    if (!report)
        return Taken::Malformed;
    for (const std::string* name : {&report->sku, &report->type, &report->platform, &report->channel})
        if (!name->empty() && !ReleaseLayout::IsSafeName(*name))
        {
            why = "'" + *name + "' is not a name of the folder";
            return Taken::Malformed;
        }
    if (!AnsweringChannel(*report))
    {
        why = "no answer names " + report->sku;
        return Taken::UnknownSku;
    }
    report->received = std::time(nullptr);
    if (!store.Append(UpdateManager::FormatReport(*report), why))
        return Taken::NotStored;
    WatchForHalt(*report);
    return Taken::Stored;
}

void ReportInbox::WatchForHalt(const UpdateManager::OutcomeReport& report)
{
    const ReleaseOfReport release = ReleaseOf(report);
    OutcomeCounts counts;
    {
        std::lock_guard<std::mutex> guard(lock);
        counts = tally[release];
        counts.Add(report);
        tally[release] = counts;
        if (settings.haltAfter <= 0 || halted[release] || counts.attempts < settings.haltAfter ||
            counts.FailureRate() <= settings.haltAbove)
            return;
        // Once per release while serving: a vendor who resumed it meant to.
        halted[release] = true;
    }
    RolloutRequest request;
    request.folder = layout.Root().string();
    request.channel = release.channel;
    request.type = release.type;
    request.sku = release.sku;
    request.platform = release.platform;
    request.version = release.version;
    request.share = 0;
    request.halt = true;
    RolloutOutcome outcome;
    std::string error;
    std::ostringstream line;
    line << "halt " << release.sku << " " << release.version << " on "
         << (release.channel.empty() ? "the default channel" : "channel " + release.channel)
         << ": " << counts.failedAttempts << " of " << counts.attempts
         << " installs failed (" << std::fixed << std::setprecision(1)
         << 100.0 * counts.FailureRate() << "%, above " << 100.0 * settings.haltAbove << "%); ";
    if (ChangeRollout(request, outcome, error))
        line << "rollout share " << outcome.previousShare << "% -> 0%";
    else
        line << "not halted: " << error;
    log(line.str());
}

ReportTally ReportInbox::Tally()
{
    std::lock_guard<std::mutex> guard(lock);
    return tally;
}
} // namespace Quorvel::Tools
