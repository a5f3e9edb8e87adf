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

ConnectionGate::ConnectionGate(Poco::Net::ServerSocket listener, const Limits& limits,
                               ConnectionWatch& watch, ServeConnection serve,
                               DroppedHead dropped)
    : listener(std::move(listener)),
      limits(limits),
      watch(watch),
      serve(std::move(serve)),
      dropped(std::move(dropped)),
      gateThread("connection gate")
{
    this->listener.setBlocking(false);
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
    // Shared with the gate thread, which may still hold it once Start has
    // returned.
    auto opened = std::make_shared<std::promise<void>>();
    std::future<void> done = opened->get_future();
    gateThread.startFunc([this, opening, opened] {
        if (opening)
            opening();
        opened->set_value();
        RunGate();
    });
    done.wait();
}

void ConnectionGate::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return;
        stopping = true;
    }
    queued.notify_all();
    wake.Wake();
    if (gateThread.isRunning())
        gateThread.join();
    // Transfers still running are cut; their clients resume with "Range".
    watch.ShutDownAll();
    for (auto& worker : workers)
        if (worker->isRunning())
            worker->join();
    std::lock_guard<std::mutex> guard(lock);
    for (auto& item : ready)
        item.socket.close();
    for (auto& item : returned)
        item.socket.close();
    ready.clear();
    returned.clear();
}

void ConnectionGate::RunGate()
{
    Poco::Net::PollSet polled;
    polled.add(listener, Socket::SELECT_READ);
    polled.add(wake.Socket(), Socket::SELECT_READ);
    PendingHeads pending(polled, {limits.headTimeout, limits.maxWaiting},
                         [this](Waiting& item, Head head) { Settle(item, head); });
    bool partial = false;
    while (TakeReturned(pending))
    {
        Poco::Net::PollSet::SocketModeMap events;
        try
        {
            const auto interval = partial ? PartialHeadInterval : IdleInterval;
            events = polled.poll(Poco::Timespan(
                std::chrono::duration_cast<std::chrono::microseconds>(interval).count()));
        }
        catch (const Poco::Exception&)
        {
            // A failed poll (interrupted, say) is tried again shortly.
            Poco::Thread::sleep(10);
        }
        HandleEvents(events, pending);
        // Connections taken by Accept wait in `accepted` until here.
        AdmitAll(accepted, pending);
        partial = pending.Sweep(Clock::now());
        watch.ShutDownExpired();
    }
}

bool ConnectionGate::TakeReturned(PendingHeads& pending)
{
    std::vector<Waiting> taken;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return false;
        taken.swap(returned);
    }
    pending.SetRoom(WaitingRoom());
    // Outside the lock: a TLS connection may show a whole head at once and
    // be handed on, which takes the lock.
    AdmitAll(taken, pending);
    return true;
}

size_t ConnectionGate::WaitingRoom()
{
    if (limits.descriptors == 0)
        return limits.maxWaiting;
    size_t used = limits.handedOn ? limits.handedOn() : 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        used += 2 * ready.size();
    }
    return used >= limits.descriptors ? 0 : std::min(limits.maxWaiting, limits.descriptors - used);
}

void ConnectionGate::HandleEvents(const Poco::Net::PollSet::SocketModeMap& events,
                                  PendingHeads& pending)
{
    for (const auto& event : events)
    {
        if (event.first == listener)
            Accept();
        else if (event.first == wake.Socket())
            wake.Drain();
        else
            pending.Look(event.first);
    }
}

void ConnectionGate::Accept()
{
    for (int taken = 0; taken < 64; ++taken)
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
                return;  // none left, as this Poco reports it
            if (!OutOfResources(e.code()))
                continue;  // one that went before it was taken, say
            // The connections wait in the backlog until descriptors return;
            // without the pause the listener would be reported ready at once.
            Poco::Thread::sleep(10);
            return;
        }
        try
        {
            // A taken connection may inherit the listener's non-blocking mode.
            socket.setBlocking(true);
            // An answer's head and body go out in separate writes; without
            // this the body waits for the client's delayed acknowledgement.
            socket.setNoDelay(true);
        }
        catch (const Poco::Exception&)
        {
            continue;
        }
        accepted.push_back(Waiting{socket, {}, {}, 0, {}});
    }
}

void ConnectionGate::Settle(Waiting& item, Head head)
{
    if (head == Head::Complete)
        Hand(item);
    else
        Drop(item, head);
}

void ConnectionGate::Hand(Waiting& item)
{
    bool handed = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!stopping && ready.size() < limits.maxQueued)
        {
            ready.push_back(item);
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
    bool kept = false;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!stopping)
        {
            // One wake for all returned before the gate takes them.
            first = returned.empty();
            returned.push_back(item);
            kept = true;
        }
    }
    if (first)
        wake.Wake();
    if (kept)
        return;
    StreamSocket closing(item.socket);
    SayAndClose(closing, "");
}
} // namespace Quorvel::Tools
