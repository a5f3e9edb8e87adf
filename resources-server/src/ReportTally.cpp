#include "resources-server/src/ReportTally.h"

namespace Quorvel::Tools
{
void OutcomeCounts::Add(const UpdateManager::OutcomeReport& report)
{
    ++reports;
    ++outcomes[report.outcome];
    if (report.offeredVersion != report.installedVersion)
    {
        ++attempts;
        if (UpdateManager::IsFailedInstall(report.outcome))
            ++failedAttempts;
    }
    if (report.received != 0 && (first == 0 || report.received < first))
        first = report.received;
    if (report.received > last)
        last = report.received;
}

double OutcomeCounts::FailureRate() const
{
    return attempts == 0 ? 0.0 : static_cast<double>(failedAttempts) / static_cast<double>(attempts);
}

ReleaseOfReport ReleaseOf(const UpdateManager::OutcomeReport& report)
{
    return {report.sku, report.type, report.channel, report.platform, report.offeredVersion};
}
} // namespace Quorvel::Tools
