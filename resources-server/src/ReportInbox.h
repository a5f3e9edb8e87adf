#pragma once

#include "resources-server/src/ReleaseLayout.h"
#include "resources-server/src/ReleaseControlSettings.h"
#include "resources-server/src/ReportStore.h"
#include "resources-server/src/ReportTally.h"

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace Quorvel::Tools
{
// Takes the reports that updaters post to serve: checks them, stores them
// (ReportStore) and counts them per release, halting a release whose
// installs fail. Any number of threads at once.
class ReportInbox
{
public:
    enum class Taken
    {
        Stored,
        Malformed,  // not a report document
        UnknownSku, // no answer of the folder names the product
        TooMany,    // the client address sent too many lately
        NotStored,  // the file could not be written
    };

    ReportInbox(ReportInboxSettings settings, const boost::filesystem::path& folder,
                std::function<void(const std::string&)> log);
    bool Open(std::string& error);
    // `why` says what was wrong with a report that was not stored.
    Taken Take(const std::string& client, const std::string& document, std::string& why);
    // The counts since the server started.
    ReportTally Tally();

private:
    bool Allow(const std::string& client);
    // The channel whose answer the updater was given: its own, or the
    // default one a server falls back to; false when neither names the SKU.
    bool AnsweringChannel(UpdateManager::OutcomeReport& report) const;
    void WatchForHalt(const UpdateManager::OutcomeReport& report);

    const ReportInboxSettings settings;
    const ReleaseLayout layout;
    const std::function<void(const std::string&)> log;
    ReportStore store;
    std::mutex lock;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, int>> recent;
    ReportTally tally;
    std::map<ReleaseOfReport, bool> halted;
};
} // namespace Quorvel::Tools
