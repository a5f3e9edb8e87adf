#include "updatemanager/release/OutcomeReport.h"

#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/release/Rollout.h"
#include "updatemanager/release/Version.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace Quorvel::UpdateManager
{
namespace
{
// The few texts a report carries are names, versions and hex digits; the
// characters JSON needs escaped are escaped anyway.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out + "\"";
}

bool IsName(const std::string& text, size_t most)
{
    if (text.size() > most)
        return false;
    for (unsigned char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-' || c == '+'))
            return false;
    return true;
}

bool IsCount(const std::string& text)
{
    return !text.empty() && text.size() <= 15 && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsSeconds(const std::string& text)
{
    const size_t dot = text.find('.');
    return IsCount(text.substr(0, dot)) &&
           (dot == std::string::npos || IsCount(text.substr(dot + 1)));
}

const std::set<std::string>& MemberNames()
{
    static const std::set<std::string> names{
        "sku", "type", "channel", "installation_id", "installed_version", "offered_version",
        "outcome", "bytes_downloaded", "resumed", "duration_seconds", "platform",
        "system_version", "received"};
    return names;
}

// The first rule a read report breaks; empty when none.
std::string BrokenRule(const OutcomeReport& report, const std::string& bytes,
                       const std::string& resumed, const std::string& seconds)
{
    if (report.sku.empty() || !IsName(report.sku, 64) || report.type.empty() ||
        !IsName(report.type, 64) || !IsName(report.channel, 64))
        return "sku, type or channel is not a name";
    if (!report.installationId.empty() && !IsInstallationId(report.installationId))
        return "installation_id is not 32 hexadecimal digits";
    if (!IsName(report.installedVersion, 32) || !IsName(report.offeredVersion, 32))
        return "a version is not a version";
    const auto& outcomes = OutcomeNames();
    if (std::find(outcomes.begin(), outcomes.end(), report.outcome) == outcomes.end())
        return "outcome '" + report.outcome + "' is not an outcome";
    if (!IsCount(bytes) || (resumed != "true" && resumed != "false") || !IsSeconds(seconds))
        return "bytes_downloaded, resumed or duration_seconds is not of its type";
    if (report.platform.empty() || !IsName(report.platform, 32) || !IsName(report.systemVersion, 32))
        return "platform or system_version is not a name";
    return "";
}
} // namespace

const std::vector<std::string>& OutcomeNames()
{
    static const std::vector<std::string> names{
        "success",         "failure",          "bad-command-line",
        "server-unreachable", "product-unknown", "platform-unsupported",
        "download-failed", "install-failed",   "cancelled",
        "another-updater-running", "update-available"};
    return names;
}

bool IsFailedInstall(const std::string& outcome)
{
    return outcome == "download-failed" || outcome == "install-failed";
}

std::string FormatReport(const OutcomeReport& report)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", report.durationSeconds < 0 ? 0.0 : report.durationSeconds);
    std::ostringstream text;
    text << "{\"sku\": " << Quoted(report.sku) << ", \"type\": " << Quoted(report.type)
         << ", \"channel\": " << Quoted(report.channel)
         << ", \"installation_id\": " << Quoted(report.installationId)
         << ", \"installed_version\": " << Quoted(report.installedVersion)
         << ", \"offered_version\": " << Quoted(report.offeredVersion)
         << ", \"outcome\": " << Quoted(report.outcome)
         << ", \"bytes_downloaded\": " << (report.bytesDownloaded < 0 ? 0 : report.bytesDownloaded)
         << ", \"resumed\": " << (report.resumed ? "true" : "false")
         << ", \"duration_seconds\": " << seconds << ", \"platform\": " << Quoted(report.platform)
         << ", \"system_version\": " << Quoted(report.systemVersion);
    if (report.received != 0)
        text << ", \"received\": " << Quoted(FormatUtcTime(report.received));
    text << "}";
    return text.str();
}

std::optional<OutcomeReport> ParseReport(const std::string& text, std::string& error)
{
    if (text.size() > MaximumReportSize)
    {
        error = "the report is larger than " + std::to_string(MaximumReportSize) + " bytes";
        return std::nullopt;
    }
    boost::property_tree::ptree tree;
    try
    {
        std::istringstream in(text);
        boost::property_tree::read_json(in, tree);
    }
    catch (const boost::property_tree::ptree_error& bad)
    {
        error = std::string("the report is not JSON: ") + bad.what();
        return std::nullopt;
    }
    for (const auto& member : tree)
        if (MemberNames().count(member.first) == 0 || !member.second.empty())
        {
            error = "the report has a member '" + member.first + "' it may not have";
            return std::nullopt;
        }
    for (const std::string& name : MemberNames())
        if (const size_t count = tree.count(name); count > 1 || (count == 0 && name != "received"))
        {
            error = "the report has no member '" + name + "', or more than one";
            return std::nullopt;
        }
    OutcomeReport report;
    report.sku = tree.get<std::string>("sku", "");
    report.type = tree.get<std::string>("type", "");
    report.channel = tree.get<std::string>("channel", "");
    report.installationId = tree.get<std::string>("installation_id", "");
    report.installedVersion = tree.get<std::string>("installed_version", "");
    report.offeredVersion = tree.get<std::string>("offered_version", "");
    report.outcome = tree.get<std::string>("outcome", "");
    report.platform = tree.get<std::string>("platform", "");
    report.systemVersion = tree.get<std::string>("system_version", "");
    const std::string bytes = tree.get<std::string>("bytes_downloaded", "");
    const std::string resumed = tree.get<std::string>("resumed", "");
    const std::string seconds = tree.get<std::string>("duration_seconds", "");
    error = BrokenRule(report, bytes, resumed, seconds);
    if (!error.empty())
        return std::nullopt;
    report.bytesDownloaded = std::stoll(bytes);
    report.resumed = resumed == "true";
    report.durationSeconds = std::stod(seconds);
    if (const auto received = tree.get_optional<std::string>("received"))
    {
        const auto time = ParseUtcTime(*received);
        if (!time)
        {
            error = "received is not a UTC time";
            return std::nullopt;
        }
        report.received = *time;
    }
    return report;
}
} // namespace Quorvel::UpdateManager
