#pragma once

#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Quorvel::Tools
{
// Keeps a release folder's timestamps fresh while `serve` runs: stamps every
// signed entry at Start, then again each time half the validity has passed,
// so a client never meets a lapsed one while the server is up. Each run
// reports one line (what it did, or why it failed) through `report`, from the
// renewal's own thread. Start and Stop from one thread; Stop waits for a run
// in progress.
class TimestampRenewal
{
public:
    using Report = std::function<void(const std::string& line)>;

    TimestampRenewal(std::string folder, std::string keyFile, std::time_t validSeconds,
                     Report report);
    ~TimestampRenewal();
    TimestampRenewal(const TimestampRenewal&) = delete;
    TimestampRenewal& operator=(const TimestampRenewal&) = delete;

    // False with the reason when the key cannot be read; nothing runs then.
    bool Start(std::string& error);
    void Stop();

private:
    void Run();

    std::string folder;
    std::string keyFile;
    std::time_t validSeconds;
    Report report;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread worker;
};
} // namespace Quorvel::Tools
