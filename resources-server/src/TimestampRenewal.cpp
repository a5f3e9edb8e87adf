#include "resources-server/src/TimestampRenewal.h"

#include "resources-server/src/SigningKey.h"
#include "resources-server/src/Timestamper.h"

#include "updatemanager/release/ReleaseStatement.h"

#include <chrono>
#include <exception>
#include <utility>

namespace Quorvel::Tools
{
TimestampRenewal::TimestampRenewal(std::string folder, std::string keyFile,
                                   std::time_t validSeconds, Report report)
    : folder(std::move(folder)), keyFile(std::move(keyFile)), validSeconds(validSeconds),
      report(std::move(report))
{
}

TimestampRenewal::~TimestampRenewal()
{
    Stop();
}

bool TimestampRenewal::Start(std::string& error)
{
    SigningKey key;
    if (!key.Load(keyFile, error))
        return false;
    worker = std::thread([this] { Run(); });
    return true;
}

void TimestampRenewal::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

// The key is read again on every run, so a replaced key file takes effect
// without a restart. Nothing may escape the thread.
void TimestampRenewal::Run()
{
    const auto interval = std::chrono::seconds(validSeconds / 2 > 0 ? validSeconds / 2 : 1);
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping)
    {
        lock.unlock();
        std::string line;
        try
        {
            SigningKey key;
            TimestampOutcome outcome;
            std::string error;
            if (key.Load(keyFile, error) &&
                Timestamper::StampFolder(folder, key, validSeconds, outcome, error))
                line = "timestamped " + std::to_string(outcome.entries) + " entries until " +
                       UpdateManager::FormatUtcTime(outcome.expires);
            else
                line = "timestamp renewal failed: " + error;
        }
        catch (const std::exception& failure)
        {
            line = std::string("timestamp renewal failed: ") + failure.what();
        }
        report(line);
        lock.lock();
        wake.wait_for(lock, interval, [this] { return stopping; });
    }
}
} // namespace Quorvel::Tools
