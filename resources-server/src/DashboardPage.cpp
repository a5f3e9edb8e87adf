#include "resources-server/src/DashboardPage.h"

#include "updatemanager/release/ReleaseStatement.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace Quorvel::Tools
{
namespace
{
constexpr int Slots = 12;
constexpr int ChartWidth = 720;
constexpr int RowHeight = 60;
constexpr int LabelWidth = 90;

struct SlotCounts
{
    int installed = 0;
    int failed = 0;
    int other = 0;
    int Total() const { return installed + failed + other; }
};

// Per version, the counts of each time slot between the first report and now.
using VersionSlots = std::map<std::string, std::vector<SlotCounts>>;

VersionSlots SlotsOf(const std::vector<UpdateManager::OutcomeReport>& reports,
                     const DashboardRelease& release, std::time_t first, std::time_t now)
{
    VersionSlots slots;
    const double span = std::max<double>(1.0, static_cast<double>(now - first) + 1);
    for (const auto& report : reports)
    {
        if (report.sku != release.sku || report.channel != release.channel)
            continue;
        auto& row = slots[report.offeredVersion];
        row.resize(Slots);
        const int slot = std::min(Slots - 1, static_cast<int>((report.received - first) / span * Slots));
        SlotCounts& counts = row[static_cast<size_t>(std::max(0, slot))];
        if (UpdateManager::IsFailedInstall(report.outcome))
            ++counts.failed;
        else if (report.outcome == "success")
            ++counts.installed;
        else
            ++counts.other;
    }
    return slots;
}

void Bar(std::ostream& svg, int x, int bottom, int width, int height, const char* colour,
         const std::string& title)
{
    if (height <= 0)
        return;
    svg << "<rect x=\"" << x << "\" y=\"" << bottom - height << "\" width=\"" << width
        << "\" height=\"" << height << "\" fill=\"" << colour << "\"><title>" << title
        << "</title></rect>";
}

std::string Chart(const DashboardRelease& release,
                  const std::vector<UpdateManager::OutcomeReport>& reports, std::time_t first,
                  std::time_t now)
{
    const VersionSlots slots = SlotsOf(reports, release, first, now);
    if (slots.empty())
        return "<p class=\"none\">No reports yet.</p>";
    int most = 1;
    for (const auto& [version, row] : slots)
        for (const SlotCounts& counts : row)
            most = std::max(most, counts.Total());
    const int slotWidth = (ChartWidth - LabelWidth) / Slots;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << ChartWidth << "\" height=\""
        << RowHeight * static_cast<int>(slots.size()) + 24 << "\" role=\"img\">";
    int top = 0;
    for (const auto& [version, row] : slots)
    {
        const int bottom = top + RowHeight - 6;
        svg << "<text x=\"0\" y=\"" << bottom - 20 << "\" class=\"version\">" << HtmlEscaped(version)
            << "</text>";
        for (int slot = 0; slot < Slots; ++slot)
        {
            const SlotCounts& counts = row[static_cast<size_t>(slot)];
            const int x = LabelWidth + slot * slotWidth;
            const auto height = [&](int count) { return count * (RowHeight - 12) / most; };
            const int installed = height(counts.installed);
            const int failed = height(counts.failed);
            Bar(svg, x, bottom, slotWidth - 4, installed, "#2e8b57", std::to_string(counts.installed) + " installed");
            Bar(svg, x, bottom - installed, slotWidth - 4, failed, "#c0392b", std::to_string(counts.failed) + " failed");
            Bar(svg, x, bottom - installed - failed, slotWidth - 4, height(counts.other), "#999999",
                std::to_string(counts.other) + " other");
        }
        svg << "<line x1=\"" << LabelWidth << "\" y1=\"" << bottom << "\" x2=\"" << ChartWidth
            << "\" y2=\"" << bottom << "\" stroke=\"#444\"/>";
        top += RowHeight;
    }
    svg << "<text x=\"" << LabelWidth << "\" y=\"" << top + 16 << "\" class=\"axis\">"
        << UpdateManager::FormatUtcTime(first) << "</text><text x=\"" << ChartWidth
        << "\" y=\"" << top + 16 << "\" text-anchor=\"end\" class=\"axis\">"
        << UpdateManager::FormatUtcTime(now) << "</text></svg>";
    return svg.str();
}

const char* const Style =
    "body{font-family:sans-serif;margin:24px;color:#222}table{border-collapse:collapse}"
    "td,th{border:1px solid #ccc;padding:4px 10px;text-align:left}.halted{color:#c0392b;"
    "font-weight:bold}.version,.axis{font-size:12px}.key span{display:inline-block;width:12px;"
    "height:12px;margin:0 4px 0 12px}";
} // namespace

std::string HtmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    return out;
}

std::string DashboardPage(const std::vector<DashboardRelease>& releases,
                          const std::vector<UpdateManager::OutcomeReport>& reports, std::time_t now)
{
    std::time_t first = now;
    for (const auto& report : reports)
        first = std::min(first, report.received);
    std::ostringstream page;
    page << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Releases</title><style>"
         << Style << "</style></head><body><h1>Releases</h1><table><tr><th>SKU</th><th>Channel"
         << "</th><th>Live version</th><th>Rollout</th></tr>";
    for (const DashboardRelease& release : releases)
        page << "<tr><td>" << HtmlEscaped(release.sku) << "</td><td>"
             << (release.channel.empty() ? "default" : HtmlEscaped(release.channel)) << "</td><td>"
             << HtmlEscaped(release.version) << "</td><td"
             << (release.halted ? " class=\"halted\">halted (0%)" : ">" + std::to_string(release.rolloutShare) + "%")
             << "</td></tr>";
    page << "</table><p class=\"key\">Outcomes per version offered, over time:<span style=\""
         << "background:#2e8b57\"></span>installed<span style=\"background:#c0392b\"></span>"
         << "failed<span style=\"background:#999\"></span>other</p>";
    for (const DashboardRelease& release : releases)
        page << "<h2>" << HtmlEscaped(release.sku) << " &middot; "
             << (release.channel.empty() ? "default" : HtmlEscaped(release.channel)) << "</h2>"
             << Chart(release, reports, first, now);
    page << "</body></html>\n";
    return page.str();
}
} // namespace Quorvel::Tools
