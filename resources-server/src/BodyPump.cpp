#include "resources-server/src/BodyPump.h"

#include "resources-server/src/WouldBlock.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/PollSet.h>

#include <algorithm>
#include <utility>

using Poco::Net::Socket;

namespace Quorvel::Tools
{
namespace
{
using Clock = std::chrono::steady_clock;

// Per socket and turn, so one fast client cannot starve the others.
constexpr int64_t TurnSize = 262144;
constexpr auto PollInterval = std::chrono::milliseconds(200);

// Without blocking: closing a TLS connection sends a last record, which a
// stalled client would not take.
void Close(Poco::Net::StreamSocket& socket)
{
    try
    {
        socket.setBlocking(false);
        socket.close();
    }
    catch (const Poco::Exception&)
    {
        // Gone on the client's side: the descriptor is gone with it.
    }
}
} // namespace

BodyPump::BodyPump(RequestLog& log, std::chrono::seconds sendTimeout, KeepConnection keep)
    : log(log),
      sendTimeout(sendTimeout),
      keep(std::move(keep)),
      thread("body pump")
{
}

BodyPump::~BodyPump()
{
    Stop();
}

void BodyPump::Start()
{
    thread.startFunc([this] { Run(); });
}

bool BodyPump::Take(Transfer& transfer)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return false;
        incoming.push_back(std::move(transfer));
        ++transfers;
    }
    wake.Wake();
    return true;
}

void BodyPump::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return;
        stopping = true;
    }
    wake.Wake();
    if (thread.isRunning())
        thread.join();
}

void BodyPump::Run()
{
    Poco::Net::PollSet polled;
    polled.add(wake.Socket(), Socket::SELECT_READ);
    Transfers running;
    while (true)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                break;
        }
        Admit(running, polled);
        Poco::Net::PollSet::SocketModeMap events;
        try
        {
            events = polled.poll(Poco::Timespan(
                std::chrono::duration_cast<std::chrono::microseconds>(PollInterval).count()));
        }
        catch (const Poco::Exception&)
        {
            Poco::Thread::sleep(10);  // interrupted, say: tried again shortly
        }
        Turn(events, running, polled);
        wake.Drain();
    }
    for (auto& entry : running)
        Finish(entry.second);
    std::lock_guard<std::mutex> guard(lock);
    for (auto& transfer : incoming)
    {
        Running cut{std::move(transfer), 0, 0, {}, {}, {}};
        Finish(cut);
    }
    incoming.clear();
}

void BodyPump::Turn(const Poco::Net::PollSet::SocketModeMap& events, Transfers& running,
                    Poco::Net::PollSet& polled)
{
    const Clock::time_point now = Clock::now();
    for (auto item = running.begin(); item != running.end();)
    {
        Running& transfer = item->second;
        const bool writable = events.count(transfer.transfer.socket) > 0;
        if ((!writable || Pump(transfer)) && transfer.deadline > now)
        {
            ++item;
            continue;
        }
        polled.remove(transfer.transfer.socket);
        Finish(transfer);
        item = running.erase(item);
    }
}

void BodyPump::Admit(Transfers& running, Poco::Net::PollSet& polled)
{
    std::vector<Transfer> taken;
    {
        std::lock_guard<std::mutex> guard(lock);
        taken.swap(incoming);
    }
    for (auto& transfer : taken)
    {
        const Poco::Net::SocketImpl* key = transfer.socket.impl();
        Running item{std::move(transfer), 0, 0, Clock::now() + sendTimeout, {}, {}};
        try
        {
            item.sendTimeout = item.transfer.socket.getSendTimeout();
            if (item.transfer.socket.secure() && !SecureBodyWriter::Prepare(item.transfer.socket))
                throw Poco::Net::NetException("connection failed");
            item.transfer.socket.setBlocking(false);
            polled.add(item.transfer.socket, Socket::SELECT_WRITE);
        }
        catch (const Poco::Exception&)
        {
            Finish(item);
            continue;
        }
        running.emplace(key, std::move(item));
    }
}

bool BodyPump::SendFront(Running& item)
{
    const std::string& front = item.transfer.front;
    try
    {
        const int took = item.transfer.socket.sendBytes(front.data() + item.frontSent,
                                                        static_cast<int>(front.size() - item.frontSent));
        if (took > 0)
            item.frontSent += static_cast<size_t>(took);
        return took >= 0;
    }
    catch (const Poco::Exception& e)
    {
        return WouldBlock(e);
    }
}

bool BodyPump::Pump(Running& item)
{
    const FileBody& body = item.transfer.body;
    Poco::Net::StreamSocket& socket = item.transfer.socket;
    if (item.frontSent < item.transfer.front.size())
    {
        const size_t before = item.frontSent;
        if (!SendFront(item))
            return false;
        if (item.frontSent > before)
            item.deadline = Clock::now() + sendTimeout;
        if (item.frontSent < item.transfer.front.size())
            return true;
    }
    if (item.sent == body.count)
        return false;  // an answer without a file body has gone
    const int64_t from = body.first + item.sent;
    const int64_t count = std::min(TurnSize, body.count - item.sent);
    int64_t took = -1;
    try
    {
        took = socket.secure()
                   ? item.secure.Send(socket, body.file, from, count)
                   : body.file.SendTo(static_cast<uintptr_t>(socket.impl()->sockfd()), from, count);
    }
    catch (const std::exception&)
    {
        // Out of memory for the buffer, say: this transfer ends, the others go on.
    }
    if (took < 0)
        return false;  // the client has gone, or the file is shorter than announced
    if (took > 0)
        item.deadline = Clock::now() + sendTimeout;
    item.sent += took;
    return item.sent < body.count;
}

void BodyPump::Finish(Running& item)
{
    Transfer& transfer = item.transfer;
    const auto frontSent = static_cast<int64_t>(item.frontSent);
    const auto frontSize = static_cast<int64_t>(transfer.front.size());
    const bool complete = frontSent == frontSize && item.sent == transfer.body.count;
    const int64_t announced = transfer.entry.bodyBytes + frontSize - transfer.frontHead +
                              transfer.body.count;
    transfer.entry.bodyBytes += std::max<int64_t>(0, frontSent - transfer.frontHead) + item.sent;
    transfer.entry.milliseconds = transfer.start.elapsed() / 1000.0;
    if (!complete)
        transfer.entry.note += " cut, announced " + std::to_string(announced);
    // Before the connection can carry another request, whose line follows.
    log.Write(transfer.entry);
    // Before the connection is given back, so the gate finds its room.
    --transfers;
    if (complete && transfer.keepAlive)
    {
        try
        {
            transfer.socket.setBlocking(true);
            transfer.socket.setSendTimeout(item.sendTimeout);
            keep(transfer.socket, transfer.held);
            return;
        }
        catch (const std::exception&)
        {
            // Failed meanwhile: closed below.
        }
    }
    Close(transfer.socket);
}
} // namespace Quorvel::Tools
