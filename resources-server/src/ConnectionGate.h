#pragma once

#include "resources-server/src/ConnectionWatch.h"
#include "resources-server/src/PendingHeads.h"
#include "resources-server/src/WakeSignal.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Thread.h>

#include <atomic>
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
// Takes connections off the listening socket on one or more event loops,
// each a thread that takes connections itself, and hands one to a server
// thread only once its request head has arrived whole (seen without reading
// it over plain HTTP; over TLS the handshake runs on the loop and the head
// is read into the bytes handed on with it). A plain request that can be
// answered without waiting on the client is answered on the loop instead,
// when the gate is given a way to. A client that sends its head slowly,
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

    enum class Answered
    {
        Elsewhere,  // not answered: it goes to a server thread, untouched
        Gone,       // closed, or handed on to be given back later
        Kept,       // to be waited on again, the start of its next head in `held`
    };
    // Answers on a loop the request whose whole head starts `held`, if it
    // can be answered without waiting on the client (nothing may block);
    // the connection is plain and does not block.
    using AnswerHere =
        std::function<Answered(Poco::Net::StreamSocket& socket, std::string& held)>;

    struct Limits
    {
        int threads = 1;
        int loops = 1;  // event loops; the waiting room is shared out among them
        std::chrono::milliseconds headTimeout{10000};
        size_t maxWaiting = 8192;  // connections without a complete head
        size_t maxQueued = 4096;   // complete heads waiting for a thread
        // The descriptors connections may hold beside the threads' own (0:
        // not counted): one for each waiting, two for each queued (it may
        // open a file) and those `handedOn` holds. When they run short the
        // room for waiting ones shrinks, idle connections going first.
        size_t descriptors = 0;
        // Descriptors held by connections handed on from the threads, such
        // as downloads in the body pump. Called on any loop.
        std::function<size_t()> handedOn;
    };

    ConnectionGate(Poco::Net::ServerSocket listener, const Limits& limits,
                   ConnectionWatch& watch, ServeConnection serve, DroppedHead dropped,
                   AnswerHere answerHere = {});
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
    // its next head in `held`; the loops take such connections in turn.
    void TakeBack(const Poco::Net::StreamSocket& socket, std::string held);
    // Stops taking connections, drops the waiting ones, cuts the ones being
    // served and waits for the threads.
    void Stop();

private:
    using Waiting = PendingHeads::Waiting;
    using Head = PendingHeads::Head;
    struct Loop;

    void RunLoop(Loop& loop);
    // One poll, what it reports, and now and then a sweep of the waiting heads.
    void Turn(Loop& loop, Poco::Net::PollSet& polled, PendingHeads& pending);
    // Takes back the connections given back to `loop`; false once stopping.
    bool TakeReturned(Loop& loop, PendingHeads& pending);
    void HandleEvents(Loop& loop, const Poco::Net::PollSet::SocketModeMap& events,
                      PendingHeads& pending);
    void RunWorker();
    void Accept(Loop& loop);
    void Settle(Loop& loop, Waiting& waiting, Head head);
    // Answers on the loop while the connection's next head is whole, a few
    // times a turn at most.
    void AnswerOnLoop(Loop& loop, Waiting& waiting);
    void AnswerDeferred(Loop& loop);
    void Hand(Waiting& waiting);
    void Drop(Waiting& waiting, Head head);
    void WaitAgain(const Waiting& item);
    // How many may wait for their head on one loop, within its share of
    // the descriptors left.
    size_t WaitingRoom() const;

    Poco::Net::ServerSocket listener;
    const Limits limits;
    ConnectionWatch& watch;
    ServeConnection serve;
    DroppedHead dropped;
    AnswerHere answerHere;

    std::vector<std::unique_ptr<Loop>> loops;
    std::atomic<size_t> nextLoop{0};  // the loop that takes the next connection given back
    std::atomic<bool> stopping{false};
    std::atomic<size_t> readyCount{0};  // ready.size(), read without the lock

    std::mutex lock;  // guards the members below
    std::condition_variable queued;
    std::deque<Waiting> ready;

    std::vector<std::unique_ptr<Poco::Thread>> workers;
};
} // namespace Quorvel::Tools
