#pragma once

#include "resources-server/src/ReportTally.h"
#include "updatemanager/release/OutcomeReport.h"

#include <ctime>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// What the release dashboard shows of one SKU and channel.
struct DashboardRelease
{
    std::string sku;
    std::string channel; // empty: the default channel
    std::string version; // the live release
    int rolloutShare = 100;
    bool halted = false;
};

// The dashboard: a table of the live releases, and for each SKU and channel
// a chart of the outcomes reported per version over time, drawn as SVG
// (stacked bars per time slot: installed, failed, other). One HTML page, no
// script; every text from the folder or the reports is escaped.
std::string DashboardPage(const std::vector<DashboardRelease>& releases,
                          const std::vector<UpdateManager::OutcomeReport>& reports,
                          std::time_t now);

// `text` with &, <, >, " and ' as HTML character references.
std::string HtmlEscaped(const std::string& text);
} // namespace Quorvel::Tools
