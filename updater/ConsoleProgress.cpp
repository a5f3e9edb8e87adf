#include "updater/ConsoleProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Quorvel::Updater
{
namespace
{
// Below this a speed is noise: a first sample, or a stalled start.
constexpr double MinMeasureSeconds = 0.5;
// Longer than anyone waits; beyond it the estimate says nothing.
constexpr double MaxShownSeconds = 100.0 * 3600.0;
} // namespace

std::string FormatBytes(int64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(std::max<int64_t>(bytes, 0)) + " B";
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // The unit and the width follow the value as it is shown, rounded: a byte
    // short of a MiB is "1.00 MiB", not "1024.0 KiB".
    while (value >= 1023.95 && unit + 1 < sizeof(units) / sizeof(units[0]))
    {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), value < 9.995 ? "%.2f %s" : "%.1f %s", value, units[unit]);
    return text;
}

std::string FormatDuration(double seconds)
{
    // Written as a negation so that NaN, which fails every comparison, is caught too.
    if (!(seconds >= 0.0) || seconds > MaxShownSeconds)
        return "--:--";
    // Rounded before it is split, so 59.7 gives "1:00" and not "0:60"; 3725 gives "1:02:05".
    const long whole = std::lround(seconds);
    const long hours = whole / 3600;
    const long minutes = (whole / 60) % 60;
    const long rest = whole % 60;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", hours, minutes, rest);
    else
        std::snprintf(text, sizeof(text), "%ld:%02ld", minutes, rest);
    return text;
}

void ProgressMeter::Update(double newFraction, int64_t totalBytes, Clock::time_point now)
{
    fraction = std::clamp(newFraction, 0.0, 1.0);
    total = std::max<int64_t>(totalBytes, 0);
    const int64_t bytes = static_cast<int64_t>(fraction * static_cast<double>(total));
    // The first sample is only the baseline, so bytes already there do not count towards the
    // speed.
    if (!started)
    {
        started = true;
        firstTime = now;
        firstBytes = bytes;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - firstTime).count();
    if (seconds >= MinMeasureSeconds)
        bytesPerSecond = static_cast<double>(bytes - firstBytes) / seconds;
}

int ProgressMeter::Percent() const
{
    // Rounded down, so 0.999 shows 99 and 100 appears only at the full fraction.
    return static_cast<int>(std::floor(fraction * 100.0));
}

std::string ProgressMeter::Line() const
{
    char percent[8];
    std::snprintf(percent, sizeof(percent), "%3d%%", Percent());
    std::string line = percent;
    if (total <= 0)
        return line;
    const int64_t bytes = static_cast<int64_t>(fraction * static_cast<double>(total));
    line += "  " + FormatBytes(bytes) + " of " + FormatBytes(total);
    // Without a measured speed there is no estimate, and the division below would have a zero
    // divisor.
    if (bytesPerSecond <= 0.0)
        return line;
    line += "  " + FormatBytes(static_cast<int64_t>(bytesPerSecond)) + "/s";
    line += "  " + FormatDuration(static_cast<double>(total - bytes) / bytesPerSecond) + " left";
    return line;
}
} // namespace Quorvel::Updater
