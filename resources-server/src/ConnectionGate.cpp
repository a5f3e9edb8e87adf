#include "resources-server/src/ConnectionGate.h"

#include "platform/SocketWait.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/PollSet.h>
#include <Poco/Net/SocketAddress.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>
#include <memory>
#include <utility>

using Poco::Net::Socket;
using Poco::Net::StreamSocket;

namespace Quorvel::Tools
{
namespace
{
using Clock = ConnectionWatch::Clock;

// How often connections with part of a head are looked at again: the
// system tells when data arrives, not when more of it has.
constexpr auto PartialHeadInterval = std::chrono::milliseconds(20);
constexpr auto IdleInterval = std::chrono::milliseconds(200);
// Answers a loop gives one connection's pipelined requests before it turns
// to the others.
constexpr int AnswersPerTurn = 8;
// Connections a loop takes a turn. Every loop is woken when one arrives; a
// loop that took a batch would answer all of it while the others found
// none, and the clients at the batch's end would wait for the rest.
constexpr int AcceptsPerTurn = 1;

Poco::Timespan Interval(std::chrono::milliseconds interval)
{
    return Poco::Timespan(std::chrono::duration_cast<std::chrono::microseconds>(interval).count());
}

// A short answer to a client that is dropped; never waits for the client.
void SayAndClose(StreamSocket& socket, const char* answer)
{
    try
    {
        socket.setBlocking(false);
        if (*answer != '\0')
            socket.sendBytes(answer, static_cast<int>(std::strlen(answer)));
    }
    catch (const Poco::Exception&)
    {
        // The client is gone: nothing to tell.
    }
    try
    {
        socket.close();
    }
    catch (const Poco::Exception&)
    {
        // Already closed on the client's side: the descriptor is gone with it.
    }
}

// Connections beyond the limit of waiting ones are dropped at once.
void AdmitAll(std::vector<PendingHeads::Waiting>& items, PendingHeads& pending)
{
    for (auto& item : items)
        if (!pending.Add(item.socket, std::move(item.held)))
            SayAndClose(item.socket, "");
    items.clear();
}

// The system has no descriptor or memory for another connection just now.
bool OutOfResources(int code)
{
    return code == POCO_EMFILE || code == POCO_ENOBUFS || code == ENFILE || code == ENOMEM;
}

std::string ClientOf(const StreamSocket& socket)
{
    try
    {
        return socket.peerAddress().host().toString();
    }
    catch (const Poco::Exception&)
    {
        return "-";
    }
}
} // namespace

// One event loop: its own poll set, waiting heads and wake signal, and
// the connections given back to it.
struct ConnectionGate::Loop
{
    explicit Loop(int index) : thread("connection loop " + std::to_string(index)) {}

    WakeSignal wake;
    std::mutex lock;  // guards `returned`
    std::vector<Waiting> returned;
    // The loop thread's own: taken this turn, waited on from the turn's end.
    std::vector<Waiting> accepted;
    std::vector<Waiting> kept;
    std::vector<Waiting> deferred;  // a whole next head held: answered next turn
    std::vector<char> buffer = std::vector<char>(PendingHeads::MaxHeadBytes);
    bool first = false;  // the loop that also cuts what the watch has let expire
    // The waiting heads are swept for deadlines and grown partial heads at
    // most this often, not every turn: a turn may take a single connection.
    Clock::time_point nextSweep{};
    bool partial = false;  // a partial head waited at the last sweep
    Poco::Thread thread;
};

ConnectionGate::ConnectionGate(Poco::Net::ServerSocket listener, const Limits& limits,
                               ConnectionWatch& watch, ServeConnection serve,
                               DroppedHead dropped, AnswerHere answerHere)
    : listener(std::move(listener)),
      limits(limits),
      watch(watch),
      serve(std::move(serve)),
      dropped(std::move(dropped)),
      answerHere(std::move(answerHere))
{
    this->listener.setBlocking(false);
    for (int i = 0; i < std::max(1, limits.loops); ++i)
        loops.push_back(std::make_unique<Loop>(i));
    loops.front()->first = true;
}

ConnectionGate::~ConnectionGate()
{
    Stop();
}

ConnectionGate::Arrival ConnectionGate::NextArrival(StreamSocket& socket, Poco::Timespan wait,
                                                    std::string& taken)
{
    // Poco's poll makes and drops a system object on every call; this one
    // comes for every request of a kept connection.
    if (socket.secure() ||
        !Platform::WaitReadable(static_cast<uintptr_t>(socket.impl()->sockfd()),
                                static_cast<int>(wait.totalMilliseconds())))
        return Arrival::Later;
    // Heads longer than this go the way of any other.
    char buffer[16384];
    const int count = socket.receiveBytes(buffer, sizeof buffer, MSG_PEEK);
    if (count == 0)
        return Arrival::Closed;
    if (count < 0 || !PendingHeads::HasHeadEnd(buffer, count))
        return Arrival::Later;
    // Here already, so this read cannot wait.
    const int got = socket.receiveBytes(buffer, count);
    taken.assign(buffer, static_cast<size_t>(std::max(got, 0)));
    return Arrival::Head;
}

void ConnectionGate::Start(const std::function<void()>& opening)
{
    for (int i = 0; i < limits.threads; ++i)
    {
        workers.push_back(std::make_unique<Poco::Thread>());
        // Poco's threads keep SIGPIPE blocked, so a write to a client that has
        // gone fails instead of ending the server.
        workers.back()->startFunc([this] { RunWorker(); });
    }
    std::promise<void> opened;
    std::shared_future<void> go = opened.get_future().share();
    for (auto& loop : loops)
        loop->thread.startFunc([this, &loop = *loop, go] {
            go.wait();
            RunLoop(loop);
        });
    try
    {
        if (opening)
            opening();
    }
    catch (...)
    {
        opened.set_value();  // the loops run, and Stop ends them
        throw;
    }
    opened.set_value();
}

void ConnectionGate::Stop()
{
    if (stopping.exchange(true))
        return;
    {
        // Taken so that no worker misses the change between its check and its wait.
        std::lock_guard<std::mutex> guard(lock);
    }
    queued.notify_all();
    for (auto& loop : loops)
        loop->wake.Wake();
    for (auto& loop : loops)
        if (loop->thread.isRunning())
            loop->thread.join();
    // Transfers still running are cut; their clients resume with "Range".
    watch.ShutDownAll();
    for (auto& worker : workers)
        if (worker->isRunning())
            worker->join();
    std::lock_guard<std::mutex> guard(lock);
    for (auto& item : ready)
        item.socket.close();
    ready.clear();
    for (auto& loop : loops)
    {
        std::lock_guard<std::mutex> kept(loop->lock);
        for (auto& item : loop->returned)
            item.socket.close();
        loop->returned.clear();
    }
}

void ConnectionGate::RunLoop(Loop& loop)
{
    Poco::Net::PollSet polled;
    polled.add(listener, Socket::SELECT_READ);
    polled.add(loop.wake.Socket(), Socket::SELECT_READ);
    const size_t share = std::max<size_t>(1, limits.maxWaiting / loops.size());
    PendingHeads pending(polled, {limits.headTimeout, share},
                         [this, &loop](Waiting& item, Head head) { Settle(loop, item, head); });
    while (TakeReturned(loop, pending))
    {
        try
        {
            Turn(loop, polled, pending);
        }
        catch (...)
        {
            // Out of memory, say: the loop goes on with the connections it has.
            Poco::Thread::sleep(10);
        }
    }
    for (auto* items : {&loop.accepted, &loop.kept, &loop.deferred})
    {
        for (auto& item : *items)
            SayAndClose(item.socket, "");
        items->clear();
    }
}

void ConnectionGate::Turn(Loop& loop, Poco::Net::PollSet& polled, PendingHeads& pending)
{
    Poco::Net::PollSet::SocketModeMap events;
    try
    {
        // Pipelined requests held over from the last turn do not wait.
        const auto interval = !loop.deferred.empty() ? std::chrono::milliseconds(0)
                              : loop.partial        ? PartialHeadInterval
                                                    : IdleInterval;
        events = polled.poll(Interval(interval));
    }
    catch (const Poco::Exception&)
    {
        // A failed poll (interrupted, say) is tried again shortly.
        Poco::Thread::sleep(10);
    }
    AnswerDeferred(loop);
    HandleEvents(loop, events, pending);
    // Connections taken or kept this turn wait in these lists until here,
    // so the waiting ones do not change while they are looked at.
    AdmitAll(loop.accepted, pending);
    AdmitAll(loop.kept, pending);
    const auto now = Clock::now();
    if (now >= loop.nextSweep)
    {
        loop.partial = pending.Sweep(now);
        loop.nextSweep = now + PartialHeadInterval;
        if (loop.first)
            watch.ShutDownExpired();
    }
}

bool ConnectionGate::TakeReturned(Loop& loop, PendingHeads& pending)
{
    if (stopping)
        return false;
    std::vector<Waiting> taken;
    {
        std::lock_guard<std::mutex> guard(loop.lock);
        taken.swap(loop.returned);
    }
    pending.SetRoom(WaitingRoom());
    // A connection may show a whole head at once and be answered or handed on.
    AdmitAll(taken, pending);
    return true;
}

size_t ConnectionGate::WaitingRoom() const
{
    const size_t share = std::max<size_t>(1, limits.maxWaiting / loops.size());
    if (limits.descriptors == 0)
        return share;
    const size_t used = (limits.handedOn ? limits.handedOn() : 0) + 2 * readyCount.load();
    if (used >= limits.descriptors)
        return 0;
    return std::min(share, (limits.descriptors - used) / loops.size());
}

void ConnectionGate::HandleEvents(Loop& loop, const Poco::Net::PollSet::SocketModeMap& events,
                                  PendingHeads& pending)
{
    for (const auto& event : events)
    {
        if (event.first == listener)
            Accept(loop);
        else if (event.first == loop.wake.Socket())
            loop.wake.Drain();
        else
            pending.Look(event.first);
    }
}

void ConnectionGate::Accept(Loop& loop)
{
    for (int taken = 0; taken < AcceptsPerTurn; ++taken)
    {
        StreamSocket socket;
        try
        {
            socket = listener.acceptConnection();
        }
        catch (const Poco::TimeoutException&)
        {
            return;  // none left
        }
        catch (const Poco::Exception& e)
        {
            if (e.code() == POCO_EWOULDBLOCK || e.code() == POCO_EAGAIN)
                return;  // none left, or another loop took it, as this Poco reports it
            if (!OutOfResources(e.code()))
                continue;  // one that went before it was taken, say
            // The connections wait in the backlog until descriptors return;
            // without the pause the listener would be reported ready at once.
            Poco::Thread::sleep(10);
            return;
        }
        try
        {
            // Set either way: a taken connection may inherit the listener's
            // non-blocking mode. One answered on the loop must never block.
            socket.setBlocking(socket.secure() || !answerHere);
            // An answer's head and body go out in separate writes; without
            // this the body waits for the client's delayed acknowledgement.
            socket.setNoDelay(true);
        }
        catch (const Poco::Exception&)
        {
            continue;
        }
        loop.accepted.push_back(Waiting{socket, {}, {}, 0, {}});
    }
}

void ConnectionGate::Settle(Loop& loop, Waiting& item, Head head)
{
    if (head != Head::Complete)
        Drop(item, head);
    else if (answerHere && !item.socket.secure())
        AnswerOnLoop(loop, item);
    else
        Hand(item);
}

void ConnectionGate::AnswerOnLoop(Loop& loop, Waiting& item)
{
    try
    {
        if (item.socket.getBlocking())
            item.socket.setBlocking(false);
        // The head was seen, not read: it is here, so this read cannot wait.
        const int got = item.socket.receiveBytes(loop.buffer.data(),
                                                 static_cast<int>(loop.buffer.size()));
        if (got > 0)
            item.held.append(loop.buffer.data(), static_cast<size_t>(got));
    }
    catch (const Poco::Exception&)
    {
        SayAndClose(item.socket, "");  // reset meanwhile
        return;
    }
    for (int answered = 0; answered < AnswersPerTurn; ++answered)
    {
        Answered outcome = Answered::Gone;
        try
        {
            outcome = answerHere(item.socket, item.held);
        }
        catch (...)
        {
            // The exchange reports its own failures; nothing leaves the loop.
            SayAndClose(item.socket, "");
            return;
        }
        if (outcome == Answered::Elsewhere)
            Hand(item);
        if (outcome != Answered::Kept)
            return;
        if (!PendingHeads::HasHeadEnd(item.held.data(), static_cast<int>(item.held.size())))
        {
            loop.kept.push_back(std::move(item));
            return;
        }
    }
    loop.deferred.push_back(std::move(item));
}

void ConnectionGate::AnswerDeferred(Loop& loop)
{
    std::vector<Waiting> taken;
    taken.swap(loop.deferred);
    for (auto& item : taken)
    {
        if (stopping)
            SayAndClose(item.socket, "");
        else
            AnswerOnLoop(loop, item);
    }
}

void ConnectionGate::Hand(Waiting& item)
{
    bool handed = false;
    try
    {
        // Served by a thread that reads and writes as a blocking socket does.
        if (!item.socket.getBlocking())
            item.socket.setBlocking(true);
    }
    catch (const Poco::Exception&)
    {
        SayAndClose(item.socket, "");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!stopping && ready.size() < limits.maxQueued)
        {
            ready.push_back(item);
            ++readyCount;
            handed = true;
        }
    }
    // Told after the lock is let go, so the woken thread does not wait for it.
    if (handed)
    {
        queued.notify_one();
        return;
    }
    SayAndClose(item.socket, "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n"
                             "Content-Length: 0\r\n\r\n");
}

void ConnectionGate::Drop(Waiting& item, Head head)
{
    if (head == Head::TooLarge)
    {
        SayAndClose(item.socket, "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                 "Connection: close\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (head == Head::None && (item.seen > 0 || !item.held.empty()))
    {
        const std::string client = ClientOf(item.socket);
        SayAndClose(item.socket,
                    "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        if (dropped)
            dropped(client, std::chrono::duration<double, std::milli>(Clock::now() - item.since)
                                .count());
        return;
    }
    SayAndClose(item.socket, "");
}

void ConnectionGate::RunWorker()
{
    while (true)
    {
        Waiting item;
        {
            std::unique_lock<std::mutex> guard(lock);
            queued.wait(guard, [this] { return stopping || !ready.empty(); });
            if (stopping)
                return;
            item = ready.front();
            ready.pop_front();
            --readyCount;
        }
        bool again = false;
        try
        {
            again = serve(item.socket, item.held);
        }
        catch (...)
        {
            // The exchange reports its own failures; a connection is dropped
            // rather than the thread lost.
        }
        if (again)
            WaitAgain(item);
    }
}

void ConnectionGate::TakeBack(const StreamSocket& socket, std::string held)
{
    WaitAgain(Waiting{socket, {}, {}, 0, std::move(held)});
}

void ConnectionGate::WaitAgain(const Waiting& item)
{
    Loop& loop = *loops[nextLoop++ % loops.size()];
    bool kept = false;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(loop.lock);
        if (!stopping)
        {
            // One wake for all returned before the loop takes them.
            first = loop.returned.empty();
            loop.returned.push_back(item);
            kept = true;
        }
    }
    if (first)
        loop.wake.Wake();
    if (kept)
        return;
    StreamSocket closing(item.socket);
    SayAndClose(closing, "");
}
} // namespace Quorvel::Tools
