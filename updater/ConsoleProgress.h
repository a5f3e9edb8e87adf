#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Quorvel::Updater
{
// "512 B", "12.3 KiB", "4.0 MiB", "1.20 GiB".
std::string FormatBytes(int64_t bytes);
// "0:07", "12:03", "1:02:03"; "--:--" for a negative or absurd time.
std::string FormatDuration(double seconds);

// The figures of a running download as the console shows them: percentage,
// bytes, speed and time left, the speed averaged since the first sample.
// Not thread-safe; one per download.
class ProgressMeter
{
public:
    using Clock = std::chrono::steady_clock;

    // `fraction` 0..1 of `totalBytes` (0 when the size is not known).
    void Update(double fraction, int64_t totalBytes, Clock::time_point now);
    // " 42%  1.2 MiB of 2.9 MiB  3.4 MiB/s  0:02 left"; speed and time are
    // left out until there is a measure of them.
    std::string Line() const;
    // 0..100.
    int Percent() const;

private:
    bool started = false;
    Clock::time_point firstTime;
    int64_t firstBytes = 0;
    double fraction = 0.0;
    int64_t total = 0;
    double bytesPerSecond = 0.0;
};
} // namespace Quorvel::Updater
