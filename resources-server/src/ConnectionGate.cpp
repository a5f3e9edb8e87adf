#include "resources-server/src/ConnectionGate.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/PollSet.h>
#include <Poco/Net/SocketAddress.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

using Poco::Net::Socket;
using Poco::Net::StreamSocket;

namespace Quorvel::Tools
{
namespace
{
using Clock = ConnectionWatch::Clock;

// Larger heads are refused; the server's own fields and paths are far shorter.
constexpr int MaxHeadBytes = 65536;
// How often connections with part of a head are looked at again: the
// system tells when data arrives, not when more of it has.
constexpr auto PartialHeadInterval = std::chrono::milliseconds(20);
constexpr auto IdleInterval = std::chrono::milliseconds(200);

bool HasHeadEnd(const char* data, int size)
{
    const std::string_view text(data, static_cast<size_t>(size));
    return text.find("\r\n\r\n") != std::string_view::npos ||
           text.find("\n\n") != std::string_view::npos;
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
    }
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
      wakeReceiver(Poco::Net::SocketAddress("127.0.0.1", 0)),
      peekBuffer(MaxHeadBytes),
      gateThread("connection gate")
{
    wakeSender.connect(wakeReceiver.address());
    wakeReceiver.setBlocking(false);
    this->listener.setBlocking(false);
}

ConnectionGate::~ConnectionGate()
{
    Stop();
}

bool ConnectionGate::HeadArrives(StreamSocket& socket, Poco::Timespan wait)
{
    if (socket.secure() || !socket.poll(wait, Socket::SELECT_READ))
        return false;
    // Heads longer than this go the way of any other.
    char buffer[16384];
    const int count = socket.receiveBytes(buffer, sizeof buffer, MSG_PEEK);
    return count > 0 && HasHeadEnd(buffer, count);
}

void ConnectionGate::Start()
{
    for (int i = 0; i < limits.threads; ++i)
    {
        workers.push_back(std::make_unique<Poco::Thread>());
        // Poco's threads keep SIGPIPE blocked, so a write to a client that has
        // gone fails instead of ending the server.
        workers.back()->startFunc([this] { RunWorker(); });
    }
    gateThread.startFunc([this] { RunGate(); });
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
    Wake();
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
    for (auto& socket : returned)
        socket.close();
    ready.clear();
    returned.clear();
}

void ConnectionGate::Wake()
{
    try
    {
        wakeSender.sendBytes("w", 1);
    }
    catch (const Poco::Exception&)
    {
        // The gate looks again within its interval all the same.
    }
}

void ConnectionGate::RunGate()
{
    Poco::Net::PollSet polled;
    polled.add(listener, Socket::SELECT_READ);
    polled.add(wakeReceiver, Socket::SELECT_READ);
    std::map<const Poco::Net::SocketImpl*, Waiting> pending;  // by socket
    const auto forget = [&](std::map<const Poco::Net::SocketImpl*, Waiting>::iterator entry) {
        if (entry->second.seen == 0)
            polled.remove(entry->second.socket);
        return pending.erase(entry);
    };
    const auto add = [&](const StreamSocket& socket) {
        const auto now = Clock::now();
        pending[socket.impl()] = Waiting{socket, now, now + limits.headTimeout, 0};
        polled.add(socket, Socket::SELECT_READ);
    };
    const auto look = [&](std::map<const Poco::Net::SocketImpl*, Waiting>::iterator entry) {
        const bool wasPolled = entry->second.seen == 0;
        const Head head = Inspect(entry->second);
        if (head == Head::Partial)
        {
            if (wasPolled)
                polled.remove(entry->second.socket);
            return std::next(entry);
        }
        if (head == Head::None)
            return std::next(entry);
        Waiting item = entry->second;
        const auto next = forget(entry);
        if (head == Head::Complete)
            Hand(item);
        else
            Drop(item, head);
        return next;
    };

    bool partial = false;
    while (true)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                break;
            for (auto& socket : returned)
                if (pending.size() < limits.maxWaiting)
                    add(socket);
                else
                    SayAndClose(socket, "");
            returned.clear();
        }
        Poco::Net::PollSet::SocketModeMap events;
        try
        {
            const auto interval = partial ? PartialHeadInterval : IdleInterval;
            events = polled.poll(Poco::Timespan(
                std::chrono::duration_cast<std::chrono::microseconds>(interval).count()));
        }
        catch (const Poco::Exception&)
        {
            Poco::Thread::sleep(10);
        }
        for (const auto& event : events)
        {
            if (event.first == listener)
            {
                Accept();
                continue;
            }
            if (event.first == wakeReceiver)
            {
                char drained[64];
                try
                {
                    while (wakeReceiver.receiveBytes(drained, sizeof drained) > 0)
                    {
                    }
                }
                catch (const Poco::Exception&)
                {
                }
                continue;
            }
            const auto entry = pending.find(event.first.impl());
            if (entry != pending.end())
                look(entry);
        }
        // Connections taken by Accept are in `waiting` until here.
        for (auto& item : waiting)
            if (pending.size() < limits.maxWaiting)
                add(item.socket);
            else
                SayAndClose(item.socket, "");
        waiting.clear();

        const auto now = Clock::now();
        partial = false;
        for (auto entry = pending.begin(); entry != pending.end();)
        {
            if (entry->second.deadline <= now)
            {
                Waiting item = entry->second;
                entry = forget(entry);
                Drop(item, Head::None);
                continue;
            }
            if (entry->second.seen > 0)
            {
                partial = true;
                int available = 0;
                try
                {
                    available = entry->second.socket.available();
                }
                catch (const Poco::Exception&)
                {
                }
                if (available != entry->second.seen)
                {
                    entry = look(entry);
                    continue;
                }
            }
            ++entry;
        }
        watch.ShutDownExpired();
    }
    for (auto& entry : pending)
    {
        if (entry.second.seen == 0)
            polled.remove(entry.second.socket);
        entry.second.socket.close();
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
        catch (const Poco::Exception&)
        {
            // Out of descriptors, say: the connections wait in the backlog.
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
        waiting.push_back(Waiting{socket, Clock::now(), Clock::now(), 0});
    }
}

ConnectionGate::Head ConnectionGate::Inspect(Waiting& item)
{
    if (!limits.headsVisible)
        return Head::Complete;
    int count = 0;
    try
    {
        count = item.socket.receiveBytes(peekBuffer.data(), MaxHeadBytes, MSG_PEEK);
    }
    catch (const Poco::Exception&)
    {
        return Head::Closed;
    }
    if (count <= 0)
        return Head::Closed;
    if (HasHeadEnd(peekBuffer.data(), count))
        return Head::Complete;
    if (count >= MaxHeadBytes)
        return Head::TooLarge;
    if (count == item.seen)
        return Head::None;
    item.seen = count;
    return Head::Partial;
}

void ConnectionGate::Hand(Waiting& item)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!stopping && ready.size() < limits.maxQueued)
        {
            ready.push_back(item);
            queued.notify_one();
            return;
        }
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
    if (head == Head::None && item.seen > 0)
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
            again = serve(item.socket);
        }
        catch (...)
        {
            // The exchange reports its own failures; a connection is dropped
            // rather than the thread lost.
        }
        if (again)
            WaitAgain(item.socket);
    }
}

void ConnectionGate::WaitAgain(const StreamSocket& socket)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!stopping)
        {
            returned.push_back(socket);
            Wake();
            return;
        }
    }
    StreamSocket closing(socket);
    SayAndClose(closing, "");
}
} // namespace Quorvel::Tools
