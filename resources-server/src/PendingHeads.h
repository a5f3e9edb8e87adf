#pragma once

#include "resources-server/src/ConnectionWatch.h"

#include <Poco/Net/PollSet.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// The connections whose request head has not arrived whole: what each has
// shown so far and when its time is up. A plain connection is looked at
// without reading it; one that has shown nothing is in the poll set (the
// system tells when its first bytes come), one with part of a head is not,
// since the system does not tell when more arrives, and is looked at again
// by Sweep. A TLS connection stays in the poll set: its handshake runs here
// without blocking, and what it sends is read into `held`, since only then
// can the head be seen. Once a connection's head is settled (complete,
// closed, too large, or out of time) it leaves and goes to `settled`. When
// as many wait as allowed, the longest idle one makes way for a newcomer.
// Owned and driven by one of the gate's loops alone.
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
        // Bytes already taken from the connection: the start of its head.
        std::string held;
    };
    enum class Head
    {
        None,
        Partial,
        Complete,
        Closed,
        TooLarge,
        Evicted,  // idle longest when the room was needed
    };
    struct Limits
    {
        std::chrono::milliseconds headTimeout;
        size_t maxWaiting;
    };
    // Told of a connection that has left with its head settled: Complete,
    // Closed, TooLarge, Evicted, or None when its time ran out. It leaves in
    // the blocking mode it came in.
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

    // Waits on a connection, with the bytes of its head already taken from
    // it. When as many wait as the room allows, the one idle longest is
    // evicted for it; false when none is idle: the caller drops this one.
    bool Add(const Poco::Net::StreamSocket& socket, std::string held = std::string());
    // Lets at most `room` wait (never more than the limit): beyond it, those
    // idle longest are evicted now and for each newcomer.
    void SetRoom(size_t room);
    // Looks at a connection the poll set reported; a socket not waiting
    // here is ignored.
    void Look(const Poco::Net::Socket& socket);
    // Settles the connections out of time and looks again at those whose
    // partial head has grown. True when a partial head was waiting.
    bool Sweep(Clock::time_point now);

private:
    using Entries = std::map<const Poco::Net::SocketImpl*, Waiting>;  // by socket

    // Plain connections with part of a head are looked at by Sweep instead.
    static bool Polled(const Waiting& item);
    bool MakeRoom();
    Entries::iterator Look(Entries::iterator entry);
    Entries::iterator Settle(Entries::iterator entry, Head head);
    Head Inspect(Waiting& item);
    Head InspectSecure(Waiting& item);
    static Head Judge(const char* data, int count);

    Poco::Net::PollSet& polled;
    const Limits limits;
    Settled settled;
    Entries entries;
    size_t room;
    std::vector<char> peekBuffer;
};
} // namespace Quorvel::Tools
