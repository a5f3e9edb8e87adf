#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>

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
} // namespace Quorvel::Tools
