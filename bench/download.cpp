// Downloads one file with BackgroundDownloader, polled as the engine polls it,
// and prints what bench/run.sh compares:
//
//   bench_download URL PATH EXPECTED_SIZE [CHECKSUM]
//
// Output lines: "state NAME", "transfer_seconds S" (start to the last body
// byte), "after_transfer_seconds S" (last body byte to Finished: file close
// and verification), "peak_rss_kib N". Exit code 0 when the download ended
// Finished.
#include "updatemanager/src/BackgroundDownloader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace Quorvel::UpdateManager;
using Clock = std::chrono::steady_clock;

namespace
{
// The process's peak resident set, from the kernel's own account.
long PeakResidentKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5)
    {
        std::fprintf(stderr, "usage: bench_download URL PATH EXPECTED_SIZE [CHECKSUM]\n");
        return 2;
    }
    DownloadRequest request;
    request.url = argv[1];
    request.path = argv[2];
    request.expectedSize = std::strtoll(argv[3], nullptr, 10);
    request.checksum = argc == 5 ? argv[4] : "";

    BackgroundDownloader downloader;
    const Clock::time_point start = Clock::now();
    Clock::time_point transferEnd{};
    downloader.Start(request);
    DownloadState state;
    // A 1 ms poll resolves the end of the transfer finely and costs the
    // worker nothing: both sides touch only atomics.
    while (!HasDownloadEnded(state = downloader.State()))
    {
        if (transferEnd == Clock::time_point{} && downloader.Progress() >= 1.0)
            transferEnd = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::time_point end = Clock::now();
    if (transferEnd == Clock::time_point{})
        transferEnd = end;
    downloader.Stop();

    std::printf("state %s\n", DownloadStateName(state));
    std::printf("transfer_seconds %.6f\n", Seconds(transferEnd - start));
    std::printf("after_transfer_seconds %.6f\n", Seconds(end - transferEnd));
    std::printf("peak_rss_kib %ld\n", PeakResidentKib());
    return state == DownloadState::Finished ? 0 : 1;
}
