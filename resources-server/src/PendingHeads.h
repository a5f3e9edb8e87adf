#pragma once

#include "resources-server/src/ConnectionWatch.h"

#include <Poco/Net/PollSet.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace Quorvel::Tools
{
// The connections whose request head has not arrived whole: what each has
// shown so far and when its time is up. A connection that has shown nothing
// is in the poll set (the system tells when its first bytes come); one with
// part of a head is not, since the system does not tell when more arrives,
// and is looked at again by Sweep. Once a connection's head is settled
// (complete, closed, too large, or out of time) it leaves and goes to
// `settled`. Owned and driven by the gate thread alone.
class PendingHeads
{
public:
    using Clock = ConnectionWatch::Clock;

    struct Waiting
    {
        Poco::Net::StreamSocket socket;
        Clock::time_point since;
        Clock::time_point deadline;
        int seen = 0;  // bytes of an incomplete head seen so far
    };
    enum class Head
    {
        None,
        Partial,
        Complete,
        Closed,
        TooLarge,
    };
    struct Limits
    {
        std::chrono::milliseconds headTimeout;
        size_t maxWaiting;
        // False: every connection counts as complete at its first byte.
        bool headsVisible;
    };
    // Told of a connection that has left with its head settled: Complete,
    // Closed, TooLarge, or None when its time ran out.
    using Settled = std::function<void(Waiting& item, Head head)>;

    // Larger heads are refused; the server's own fields and paths are far shorter.
    static constexpr int MaxHeadBytes = 65536;

    // True when the `size` bytes at `data` hold the end of a request head.
    static bool HasHeadEnd(const char* data, int size);

    PendingHeads(Poco::Net::PollSet& polled, const Limits& limits, Settled settled);
    // Closes the connections still waiting.
    ~PendingHeads();
    PendingHeads(const PendingHeads&) = delete;
    PendingHeads& operator=(const PendingHeads&) = delete;

    // False when as many connections wait as the limit allows: the caller
    // drops this one.
    bool Add(const Poco::Net::StreamSocket& socket);
    // Looks at a connection the poll set reported; a socket not waiting
    // here is ignored.
    void Look(const Poco::Net::Socket& socket);
    // Settles the connections out of time and looks again at those whose
    // partial head has grown. True when a partial head was waiting.
    bool Sweep(Clock::time_point now);

private:
    using Entries = std::map<const Poco::Net::SocketImpl*, Waiting>;  // by socket

    Entries::iterator Look(Entries::iterator entry);
    Entries::iterator Settle(Entries::iterator entry, Head head);
    Head Inspect(Waiting& item);

    Poco::Net::PollSet& polled;
    const Limits limits;
    Settled settled;
    Entries entries;
    std::vector<char> peekBuffer;
};
} // namespace Quorvel::Tools
