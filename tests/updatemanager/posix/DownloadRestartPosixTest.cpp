// File size limits stand in for a full disk: the probe runs under prlimit,
// its writes past the limit failing with EFBIG.
#include "tests/updatemanager/support/DownloadRestartFixture.h"

#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

// An ignored SIGXFSZ stays ignored through exec: the write fails instead.
std::vector<std::string> FileSizeLimit(int64_t bytes)
{
    return {"/bin/sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh", "/usr/bin/prlimit",
            "--fsize=" + std::to_string(bytes)};
}

TEST_F(DownloadRestart, AWriteErrorMidDownloadFailsWithTheSystemsReason)
{
    const std::string content = PatternBytes(4 * 1024 * 1024, 5);
    server.ServeFile("/files/setup.exe", content);
    const ProbeRun run =
        Run("/files/setup.exe", static_cast<int64_t>(content.size()), Md5Of(content),
            FileSizeLimit(1 << 20));
    EXPECT_EQ(run.state, DownloadState::Failed) << run.log;
    EXPECT_NE(run.log.find("Cannot write \"" + path + "\": write error: File too large"),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("Download complete"), std::string::npos);
    EXPECT_LE(FileSizeOrZero(path), 1 << 20);
}

TEST_F(DownloadRestart, AnEndlessBodyWithoutAnySizeEndsAtTheFileSizeLimit)
{
    server.ServeBody("/endless/setup.exe", EndlessBody(200, BodyFraming::Chunked));
    const ProbeRun run = Run("/endless/setup.exe", 0, "", FileSizeLimit(1 << 20));
    EXPECT_EQ(run.state, DownloadState::Failed) << run.log;
    EXPECT_NE(run.log.find("write error: File too large"), std::string::npos) << run.log;
    EXPECT_LE(FileSizeOrZero(path), 1 << 20);
}
} // namespace
} // namespace Quorvel::Testing
