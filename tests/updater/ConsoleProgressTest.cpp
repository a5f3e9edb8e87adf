// The figures of the console's progress line.
#include "updater/ConsoleFrontEnd.h"
#include "updater/ConsoleProgress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
using namespace Updater;

using Clock = ProgressMeter::Clock;

TEST(ConsoleProgress, BytesAndDurationsReadAsPeopleWriteThem)
{
    const std::vector<std::pair<int64_t, std::string>> sizes{
        {0, "0 B"},           {1023, "1023 B"},          {1024, "1.00 KiB"},
        {12 * 1024 + 307, "12.3 KiB"}, {4 * 1024 * 1024, "4.00 MiB"},
        {int64_t(1288490189), "1.20 GiB"}, {-5, "0 B"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatBytes(bytes), text) << bytes;

    const std::vector<std::pair<double, std::string>> times{
        {0.0, "0:00"}, {7.4, "0:07"}, {723.0, "12:03"}, {3723.0, "1:02:03"},
        {-1.0, "--:--"}, {1e9, "--:--"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

TEST(ConsoleProgress, SpeedAndTimeLeftComeFromWhatArrivedSinceTheFirstSample)
{
    ProgressMeter meter;
    const Clock::time_point start = Clock::now();
    const int64_t total = 10 * 1024 * 1024;
    // A resumed download: the first tenth was there before this run.
    meter.Update(0.1, total, start);
    EXPECT_EQ(meter.Line(), " 10%  1.00 MiB of 10.0 MiB") << "no speed from one sample";
    meter.Update(0.3, total, start + std::chrono::seconds(2));
    EXPECT_EQ(meter.Percent(), 30);
    // 2 MiB in 2 s: 1 MiB/s, 7 MiB to go.
    EXPECT_EQ(meter.Line(), " 30%  3.00 MiB of 10.0 MiB  1.00 MiB/s  0:07 left");

    ProgressMeter unknownSize;
    unknownSize.Update(0.5, 0, start);
    EXPECT_EQ(unknownSize.Line(), " 50%");
}
// A stalled download gives the same figures on every tick: the terminal's
// line is drawn again only when it would read differently.
TEST(ConsoleProgress, AnUnchangedLineIsNotDrawnAgain)
{
    std::ostringstream out;
    ConsoleFrontEnd console(out, true);
    console.ShowDownloadProgress(0.5, 1000);
    const std::string first = out.str();
    // Past the redraw period, so only the unchanged text holds the line back.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    console.ShowDownloadProgress(0.5, 1000);
    EXPECT_EQ(out.str(), first);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    console.ShowDownloadProgress(0.75, 1000);
    EXPECT_NE(out.str().find("75%"), std::string::npos) << out.str();
}
} // namespace
} // namespace Quorvel::Testing
