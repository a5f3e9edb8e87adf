// Runs one download with BackgroundDownloader in a process of its own, so that
// a test can end the process (or limit its file size) and start it again:
//
//   download_probe URL PATH EXPECTED_SIZE CHECKSUM
//
// An empty CHECKSUM gives none. The partial file's size on disk is passed on
// as the recorded size, as the engine does. Prints "state NAME" and exits with
// the final state's value (64 for a bad command line). Log lines go where
// QUORVEL_LOG_FILE says. Arguments and paths are UTF-8, as in the updater.
#include "updatemanager/src/BackgroundDownloader.h"
#include "updatemanager/src/DownloadVerification.h"

#include "platform/CommandLine.h"
#include "platform/PathText.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace Quorvel::UpdateManager;

int main()
{
    Quorvel::Platform::UseUtf8Paths();
    const std::vector<std::string> arguments = Quorvel::Platform::ProcessArguments();
    if (arguments.size() != 4)
    {
        std::cerr << "usage: download_probe URL PATH EXPECTED_SIZE CHECKSUM\n";
        return 64;
    }
    DownloadRequest request;
    request.url = arguments[0];
    request.path = arguments[1];
    request.expectedSize = std::strtoll(arguments[2].c_str(), nullptr, 10);
    request.checksum = arguments[3];
    request.downloadedSize = FileSizeOrZero(request.path);

    BackgroundDownloader downloader;
    downloader.Start(request);
    DownloadState state = downloader.State();
    // Bounded: the caller's time-out ends a download that never does.
    for (int tick = 0; tick < 600000; ++tick)
    {
        state = downloader.State();
        if (HasDownloadEnded(state))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::cout << "state " << DownloadStateName(state) << std::endl;
    return static_cast<int>(state);
}
