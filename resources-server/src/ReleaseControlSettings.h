#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::Tools
{
// How serve takes outcome reports (serve --reports, --halt-above, --halt-after).
struct ReportInboxSettings
{
    boost::filesystem::path file;            // empty: reports are not taken
    uint64_t rotateBytes = uint64_t(64) << 20;
    int perClientPerMinute = 30;             // reports one client address may send
    // A halt: once haltAfter runs offered a release have reported and more
    // than haltAbove (a fraction) of them failed to download or install,
    // the release's share is set to 0. haltAfter 0: never.
    double haltAbove = 1.0;
    int haltAfter = 0;
};

// serve's release dashboard (--dashboard-port, --dashboard-host, --dashboard-token).
struct DashboardSettings
{
    std::string host = "127.0.0.1";
    int port = -1;          // negative: no dashboard
    std::string tokenFile;  // its first line is the token the page asks for
};
} // namespace Quorvel::Tools
