#pragma once

#include "updatemanager/release/OutcomeReport.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <tuple>

namespace Quorvel::Tools
{
// The release a report is about: what the updater was offered.
struct ReleaseOfReport
{
    std::string sku;
    std::string type;
    std::string channel; // empty: the default channel
    std::string platform;
    std::string version;
    bool operator<(const ReleaseOfReport& other) const
    {
        return std::tie(sku, type, channel, platform, version) <
               std::tie(other.sku, other.type, other.channel, other.platform, other.version);
    }
};

// The reports of one release, counted.
struct OutcomeCounts
{
    int64_t reports = 0;
    std::map<std::string, int64_t> outcomes;
    // Runs that were offered a newer version than they had, and how many of
    // them ended in a failed download or install: the share a halt watches.
    int64_t attempts = 0;
    int64_t failedAttempts = 0;
    std::time_t first = 0;
    std::time_t last = 0;

    void Add(const UpdateManager::OutcomeReport& report);
    // failedAttempts / attempts; 0 without attempts.
    double FailureRate() const;
};

ReleaseOfReport ReleaseOf(const UpdateManager::OutcomeReport& report);
using ReportTally = std::map<ReleaseOfReport, OutcomeCounts>;
} // namespace Quorvel::Tools
