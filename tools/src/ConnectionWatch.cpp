#include "ConnectionWatch.h"

#include <Poco/Exception.h>

namespace Quorvel::Tools
{
void ConnectionWatch::Arm(const Poco::Net::StreamSocket& socket, Clock::duration within)
{
    std::lock_guard<std::mutex> guard(lock);
    Entry& entry = entries[socket.impl()];
    entry.socket = socket;
    entry.deadline = Clock::now() + within;
    if (stopping)
        ShutDown(entry);
}

void ConnectionWatch::Disarm(const Poco::Net::StreamSocket& socket)
{
    std::lock_guard<std::mutex> guard(lock);
    entries.erase(socket.impl());
}

void ConnectionWatch::ShutDownExpired()
{
    const auto now = Clock::now();
    std::lock_guard<std::mutex> guard(lock);
    for (auto& entry : entries)
        if (entry.second.deadline <= now)
            ShutDown(entry.second);
}

void ConnectionWatch::ShutDownAll()
{
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
    for (auto& entry : entries)
        ShutDown(entry.second);
}

void ConnectionWatch::ShutDown(Entry& entry)
{
    if (entry.shut)
        return;
    entry.shut = true;
    try
    {
        entry.socket.shutdown();
    }
    catch (const Poco::Exception&)
    {
        // Closed by the peer already: nothing is blocked on it.
    }
}
} // namespace Quorvel::Tools
