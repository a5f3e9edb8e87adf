// The real downloader in processes of its own (download_probe), cut off by the
// test server and started again, as a user's updater is: what each run leaves
// on disk, and what ends the download. File size limits stand in for a full disk.
#include "updatemanager/src/BackgroundDownloader.h"
#include "updatemanager/src/DownloadVerification.h"

#include "platform/Process.h"

#include "tests/support/Md5.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Quorvel::UpdateManager;
using namespace Quorvel::Testing;

namespace
{
const std::string Probe = std::string(TEST_BIN_DIR) + "/download_probe";

struct ProbeRun
{
    DownloadState state = DownloadState::Idle;
    std::string log;
};

class DownloadRestart : public ::testing::Test
{
protected:
    // One download in a fresh process; `fileSizeLimit` > 0 limits the size of
    // the files it writes (its writes past the limit fail with EFBIG).
    ProbeRun Run(const std::string& route, int64_t expectedSize, const std::string& checksum,
                 int64_t fileSizeLimit = 0)
    {
        const std::string logFile = dir / ("probe-" + std::to_string(runs++) + ".log");
        // An ignored SIGXFSZ stays ignored through exec: the write fails instead.
        std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh",
                                         "/usr/bin/env", "QUORVEL_LOG_FILE=" + logFile,
                                         "QUORVEL_LOG_LEVEL=0", "/usr/bin/timeout", "120"};
        if (fileSizeLimit > 0)
            argv.insert(argv.end(), {"/usr/bin/prlimit", "--fsize=" + std::to_string(fileSizeLimit)});
        argv.insert(argv.end(), {Probe, server.Url(route), path, std::to_string(expectedSize),
                                 checksum});
        const auto outcome = Quorvel::Platform::RunAndWait(argv[0], argv);
        ProbeRun run;
        run.state = outcome.exited ? static_cast<DownloadState>(outcome.exitCode)
                                   : DownloadState::Idle;
        run.log = ReadFile(logFile);
        return run;
    }

    TempDir dir;
    const std::string path = dir / "setup.exe";
    TestServer server;
    int runs = 0;
};

std::vector<size_t> SeededCuts(size_t count, size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> position(1, size - 1);
    std::vector<size_t> cuts(count);
    for (size_t& cut : cuts)
        cut = position(random);
    return cuts;
}
} // namespace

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
        server.ServeCuts("/files/setup.exe", content, cuts, framing.options);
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

TEST_F(DownloadRestart, AWriteErrorMidDownloadFailsWithTheSystemsReason)
{
    const std::string content = PatternBytes(4 * 1024 * 1024, 5);
    server.ServeFile("/files/setup.exe", content);
    const ProbeRun run =
        Run("/files/setup.exe", static_cast<int64_t>(content.size()), Md5Of(content), 1 << 20);
    EXPECT_EQ(run.state, DownloadState::Failed) << run.log;
    EXPECT_NE(run.log.find("Cannot write \"" + path + "\": write error: File too large"),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("Download complete"), std::string::npos);
    EXPECT_LE(FileSizeOrZero(path), 1 << 20);
}

TEST_F(DownloadRestart, AnEndlessBodyWithoutAnySizeEndsAtTheFileSizeLimit)
{
    server.ServeEndless("/endless/setup.exe", -1, BodyFraming::Chunked);
    const ProbeRun run = Run("/endless/setup.exe", 0, "", 1 << 20);
    EXPECT_EQ(run.state, DownloadState::Failed) << run.log;
    EXPECT_NE(run.log.find("write error: File too large"), std::string::npos) << run.log;
    EXPECT_LE(FileSizeOrZero(path), 1 << 20);
}
