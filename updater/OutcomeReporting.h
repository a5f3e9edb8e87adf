#pragma once

#include "updater/UpdateFlow.h"

#include "updatemanager/release/OutcomeReport.h"

#include <chrono>
#include <string>

namespace Quorvel::Updater
{
// The most a run waits for its report to be taken, before the product is
// started again.
inline constexpr std::chrono::milliseconds ReportWait{2000};

// What a finished flow tells the report address.
UpdateManager::OutcomeReport MakeOutcomeReport(UpdateFlow& flow);

// The front ends keep the report of their flow when it has ended; main sends
// it before the product is started again. With no report address nothing is
// kept or sent. A report that is not taken in ReportWait only logs a line.
void KeepOutcomeReport(UpdateFlow& flow);
void SendKeptOutcomeReport();

// The build's UPDATER_REPORT_URL, unless a test build has set another.
std::string ReportAddress();
void OverrideReportAddress(const std::string& address);
} // namespace Quorvel::Updater
