#pragma once

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <map>
#include <mutex>

namespace Quorvel::Tools
{
// Deadlines of the connections that server threads are busy with. A
// connection whose deadline passes is shut down, which ends a send or a
// receive blocked on it, so a client that stops reading or sending holds a
// thread no longer than its deadline, however it trickles. Any thread.
class ConnectionWatch
{
public:
    using Clock = std::chrono::steady_clock;

    // Sets the socket's deadline to `within` from now, replacing any earlier.
    void Arm(const Poco::Net::StreamSocket& socket, Clock::duration within);
    // Forgets the socket. Called before the socket is closed, so a shutdown
    // can never reach a descriptor the system has handed out again.
    void Disarm(const Poco::Net::StreamSocket& socket);
    // Shuts down the sockets whose deadline has passed.
    void ShutDownExpired();
    // Shuts down every socket, now and whenever one is armed from now on.
    void ShutDownAll();

private:
    struct Entry
    {
        Poco::Net::StreamSocket socket;
        Clock::time_point deadline;
        bool shut = false;
    };
    static void ShutDown(Entry& entry);

    std::mutex lock;
    std::map<const Poco::Net::SocketImpl*, Entry> entries;
    bool stopping = false;
};
} // namespace Quorvel::Tools
