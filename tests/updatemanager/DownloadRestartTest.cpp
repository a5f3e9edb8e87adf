// The real downloader in processes of its own, cut off by the test server and
// started again: every run leaves the release's first bytes or all of them.
#include "tests/updatemanager/support/DownloadRestartFixture.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

std::vector<size_t> SeededCuts(size_t count, size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> position(1, size - 1);
    std::vector<size_t> cuts(count);
    for (size_t& cut : cuts)
        cut = position(random);
    return cuts;
}

TEST_F(DownloadRestart, EveryRunOfASeededTableOfCutsEndsWithTheRightBytesOrResumable)
{
    const size_t size = 4 * 1024 * 1024;
    FileOptions withEtag(true, "", "\"release-7\"");
    FileOptions chunked;
    chunked.framing = BodyFraming::Chunked;
    FileOptions closeDelimited;
    closeDelimited.framing = BodyFraming::CloseDelimited;
    const struct
    {
        const char* name;
        FileOptions options;
        uint32_t seed;
    } framings[] = {
        {"announced length and ETag", withEtag, 1},
        {"chunked, no validator", chunked, 2},
        {"close-delimited, no validator", closeDelimited, 3},
    };
    size_t cutsMade = 0;
    for (const auto& framing : framings)
    {
        SCOPED_TRACE(framing.name);
        const std::string content = PatternBytes(size, framing.seed);
        const std::vector<size_t> cuts = SeededCuts(12, size, framing.seed);
        FileOptions options = framing.options;
        options.cuts = cuts;
        server.ServeFile("/files/setup.exe", content, options);
        WriteFile(path, "");
        DownloadState state = DownloadState::Idle;
        size_t run = 0;
        for (; run <= cuts.size() && state != DownloadState::Finished; ++run)
        {
            SCOPED_TRACE("run " + std::to_string(run));
            const ProbeRun probe = Run("/files/setup.exe", size, Md5Of(content));
            state = probe.state;
            ASSERT_TRUE(state == DownloadState::Interrupted || state == DownloadState::Finished)
                << probe.log;
            // Whatever a run leaves is the release's own first bytes.
            const std::string onDisk = ReadFile(path);
            ASSERT_EQ(onDisk, content.substr(0, onDisk.size())) << probe.log;
            if (state == DownloadState::Finished)
            {
                ASSERT_EQ(onDisk.size(), size);
            }
        }
        EXPECT_EQ(state, DownloadState::Finished);
        EXPECT_EQ(run, cuts.size() + 1) << "one run per cut, then the whole rest";
        cutsMade += cuts.size();
    }
    EXPECT_GE(cutsMade, 30u);
}
} // namespace
} // namespace Quorvel::Testing
