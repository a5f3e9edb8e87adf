#include "resources-server/src/ConnectionWatch.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketImpl.h>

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
        // The plain system call, also for TLS: its own shutdown would write
        // to the connection while a server thread may be writing to it.
        entry.socket.impl()->Poco::Net::SocketImpl::shutdown();
    }
    catch (const Poco::Exception&)
    {
        // Closed by the peer already: nothing is blocked on it.
    }
}
} // namespace Quorvel::Tools
