#pragma once

#include "resources-server/src/ConnectionWatch.h"
#include "resources-server/src/PendingHeads.h"
#include "resources-server/src/WakeSignal.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Thread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// Takes connections off the listening socket and hands one to a server
// thread only once its request head has arrived whole (seen without reading
// it over plain HTTP; over TLS the handshake runs here and the head is read
// into the bytes handed on with it). A client that sends its head slowly,
// shakes hands slowly, or sits idle between requests, holds no thread; one
// whose head is not complete within the head timeout is dropped. While a
// thread serves a connection, the watch bounds how long the client can stall
// it.
class ConnectionGate
{
public:
    // Serves the requests of a connection whose head has arrived, starting
    // with the bytes `held` already taken from it; true when the connection
    // may carry another request and is to be waited on again, with the
    // start of that request's head left in `held`.
    using ServeConnection =
        std::function<bool(Poco::Net::StreamSocket& socket, std::string& held)>;
    // Told of a connection dropped with part of a head: the client's address
    // and how long it had.
    using DroppedHead = std::function<void(const std::string& client, double milliseconds)>;

    struct Limits
    {
        int threads = 1;
        std::chrono::milliseconds headTimeout{10000};
        size_t maxWaiting = 8192;  // connections without a complete head
        size_t maxQueued = 4096;   // complete heads waiting for a thread
        // The descriptors connections may hold beside the threads' own (0:
        // not counted): one for each waiting, two for each queued (it may
        // open a file) and those `handedOn` holds. When they run short the
        // room for waiting ones shrinks, idle connections going first.
        size_t descriptors = 0;
        // Descriptors held by connections handed on from the threads, such
        // as downloads in the body pump. Called on the gate thread.
        std::function<size_t()> handedOn;
    };

    ConnectionGate(Poco::Net::ServerSocket listener, const Limits& limits,
                   ConnectionWatch& watch, ServeConnection serve, DroppedHead dropped);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    enum class Arrival
    {
        Head,     // a whole request head (seen, not read)
        Later,    // nothing yet, part of a head, or a TLS connection
        Closed,   // the client has closed its side
    };
    // What arrives on `socket` within `wait`: a thread that has just answered
    // on the connection serves it on at once when a whole head is here, and
    // closes it itself when the client has gone. The bytes of a whole head
    // are taken from the connection into `taken`, so reading it then does
    // not wait on the client.
    static Arrival NextArrival(Poco::Net::StreamSocket& socket, Poco::Timespan wait,
                               std::string& taken);

    // Starts the threads; `opening` runs once they all exist and before the
    // first connection is taken, and Start returns after it.
    void Start(const std::function<void()>& opening = {});
    // Waits on a kept connection again, from any thread, with the start of
    // its next head in `held`.
    void TakeBack(const Poco::Net::StreamSocket& socket, std::string held);
    // Stops taking connections, drops the waiting ones, cuts the ones being
    // served and waits for the threads.
    void Stop();

private:
    using Waiting = PendingHeads::Waiting;
    using Head = PendingHeads::Head;

    void RunGate();
    // Takes back the connections the workers returned; false once stopping.
    bool TakeReturned(PendingHeads& pending);
    void HandleEvents(const Poco::Net::PollSet::SocketModeMap& events, PendingHeads& pending);
    void RunWorker();
    void Accept();
    void Settle(Waiting& waiting, Head head);
    void Hand(Waiting& waiting);
    void Drop(Waiting& waiting, Head head);
    void WaitAgain(const Waiting& item);
    // How many may wait for their head, within the descriptors left.
    size_t WaitingRoom();

    Poco::Net::ServerSocket listener;
    const Limits limits;
    ConnectionWatch& watch;
    ServeConnection serve;
    DroppedHead dropped;

    WakeSignal wake;
    std::vector<Waiting> accepted;  // owned by the gate thread

    std::mutex lock;  // guards the members below
    std::condition_variable queued;
    std::deque<Waiting> ready;
    std::vector<Waiting> returned;
    bool stopping = false;

    Poco::Thread gateThread;
    std::vector<std::unique_ptr<Poco::Thread>> workers;
};
} // namespace Quorvel::Tools
