#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// What an updater tells the vendor's report address after a run, and all it
// tells: no user name, no path, no address of its own. The JSON document
// (docs/feed.md gives its schema) has exactly these members; a stored report
// adds "received", the time the server took it.
struct OutcomeReport
{
    std::string sku;
    std::string type;
    std::string channel;          // empty: the default channel
    std::string installationId;   // the random id of staged rollouts; may be empty
    std::string installedVersion; // the version the run began with
    std::string offeredVersion;   // the release offered; the installed one when none was
    std::string outcome;          // one of OutcomeNames()
    int64_t bytesDownloaded = 0;
    bool resumed = false;
    double durationSeconds = 0;
    std::string platform;         // the platform word
    std::string systemVersion;    // major.minor.patch of the running system; may be empty
    std::time_t received = 0;     // stored reports only
};

// The outcome names, by the updater's exit code (index = code).
const std::vector<std::string>& OutcomeNames();
// Whether an outcome is a failed install, which may halt a rollout.
bool IsFailedInstall(const std::string& outcome);
// The size a report document may have; a server refuses larger ones.
inline constexpr size_t MaximumReportSize = 2048;

// One line of JSON, without a line feed; "received" only when it is set.
std::string FormatReport(const OutcomeReport& report);
// The report a document holds, or nothing with the first rule broken in
// `error`: a JSON object with exactly the members above (received optional),
// each of its type and form, at most MaximumReportSize bytes.
std::optional<OutcomeReport> ParseReport(const std::string& text, std::string& error);
} // namespace Quorvel::UpdateManager
