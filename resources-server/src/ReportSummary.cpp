// resources-server report: the stored outcome reports, counted.
#include "resources-server/src/ManagementCommands.h"

#include "resources-server/src/ReportStore.h"
#include "resources-server/src/ReportTally.h"

#include <iomanip>
#include <ostream>
#include <sstream>

namespace Quorvel::Tools
{
namespace
{
std::string Percent(int64_t part, int64_t whole)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(1)
         << (whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole)) << "%";
    return text.str();
}

void PrintRelease(std::ostream& out, const ReleaseOfReport& release, const OutcomeCounts& counts)
{
    out << std::left << std::setw(12) << release.sku << " " << std::setw(10)
        << (release.channel.empty() ? "default" : release.channel) << " " << std::setw(10)
        << release.version << " " << std::setw(8) << counts.reports << " " << std::setw(8)
        << Percent(counts.failedAttempts, counts.attempts) << " ";
    bool first = true;
    for (const auto& [outcome, count] : counts.outcomes)
    {
        out << (first ? "" : ", ") << outcome << " " << count << " ("
            << Percent(count, counts.reports) << ")";
        first = false;
    }
    out << "\n";
}
} // namespace

int ReportCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    ReportTally tally;
    int64_t badLines = 0;
    std::string error;
    if (!ReadReports(
            options.Get("reports"),
            [&tally](const UpdateManager::OutcomeReport& report) { tally[ReleaseOf(report)].Add(report); },
            badLines, error))
    {
        err << "resources-server: " << error << "\n";
        return 1;
    }
    out << std::left << std::setw(12) << "SKU" << " " << std::setw(10) << "CHANNEL" << " "
        << std::setw(10) << "VERSION" << " " << std::setw(8) << "REPORTS" << " " << std::setw(8)
        << "FAILED" << " OUTCOMES\n";
    for (const auto& [release, counts] : tally)
        PrintRelease(out, release, counts);
    if (badLines > 0)
        err << "resources-server: " << badLines << " line(s) of the report files are not reports\n";
    return 0;
}
} // namespace Quorvel::Tools
