#pragma once

// The real downloader in processes of its own (download_probe), cut off by the
// test server and started again, as a user's updater is: what each run leaves
// on disk, and what ends the download.

#include "updatemanager/src/BackgroundDownloader.h"
#include "updatemanager/src/DownloadVerification.h"

#include "platform/CommandLine.h"
#include "platform/Process.h"

#include "tests/support/Md5.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
struct ProbeRun
{
    UpdateManager::DownloadState state = UpdateManager::DownloadState::Idle;
    std::string log;
};

class DownloadRestart : public ::testing::Test
{
protected:
    // One download in a fresh process, ended after two minutes at most;
    // `launcher` (a program and its arguments) starts the probe when given.
    ProbeRun Run(const std::string& route, int64_t expectedSize, const std::string& checksum,
                 const std::vector<std::string>& launcher = {})
    {
        const std::string logFile = dir / ("probe-" + std::to_string(runs++) + ".log");
        EnvironmentScope environment;
        environment.Set("QUORVEL_LOG_FILE", logFile);
        environment.Set("QUORVEL_LOG_LEVEL", std::string("0"));
        std::vector<std::string> argv = launcher;
        argv.insert(argv.end(), {Probe(), server.Url(route), path, std::to_string(expectedSize),
                                 checksum});
        std::string commandLine;
        for (const std::string& argument : argv)
            commandLine += (commandLine.empty() ? "" : " ") + Platform::QuoteCommandLineArgument(argument);
        Platform::ProcessLimits limits;
        limits.timeout = std::chrono::minutes(2);
        const auto outcome = Platform::RunCommandLineAndWait(argv[0], commandLine, limits);
        ProbeRun run;
        run.state = outcome.exited ? static_cast<UpdateManager::DownloadState>(outcome.exitCode)
                                   : UpdateManager::DownloadState::Idle;
        run.log = ReadFile(logFile);
        return run;
    }

    static std::string Probe()
    {
        return std::string(TEST_BIN_DIR) + "/download_probe" + TEST_EXECUTABLE_SUFFIX;
    }

    TempDir dir;
    const std::string path = dir / "setup.exe";
    TestServer server;
    int runs = 0;
};
} // namespace Quorvel::Testing
