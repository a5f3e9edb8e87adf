#include "resources-server/src/PendingHeads.h"

#include <Poco/Exception.h>
#include <Poco/Net/SecureStreamSocket.h>

#include <algorithm>
#include <cstring>

#include <iterator>
#include <string_view>
#include <utility>

using Poco::Net::Socket;

namespace Quorvel::Tools
{
namespace
{
int AvailableOrZero(Poco::Net::StreamSocket& socket)
{
    try
    {
        return socket.available();
    }
    catch (const Poco::Exception&)
    {
        // A broken connection shows as a change; the look that follows finds it closed.
        return 0;
    }
}

// False when the connection has failed already.
bool MakeNonBlocking(Poco::Net::StreamSocket socket)
{
    try
    {
        socket.setBlocking(false);
        // The poll that TLS layer makes before reporting "would block" must
        // not wait: it would hold up every other connection here.
        socket.setReceiveTimeout(Poco::Timespan(0));
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}
} // namespace

bool PendingHeads::HasHeadEnd(const char* data, int size)
{
    const std::string_view text(data, static_cast<size_t>(size));
    return text.find("\r\n\r\n") != std::string_view::npos ||
           text.find("\n\n") != std::string_view::npos;
}

PendingHeads::PendingHeads(Poco::Net::PollSet& polled, const Limits& limits, Settled settled)
    : polled(polled),
      limits(limits),
      settled(std::move(settled)),
      room(limits.maxWaiting),
      peekBuffer(MaxHeadBytes)
{
}

void PendingHeads::SetRoom(size_t newRoom)
{
    room = std::min(newRoom, limits.maxWaiting);
    // Those with part of a head keep their place.
    while (entries.size() > room)
        if (!MakeRoom())
            return;
}

PendingHeads::~PendingHeads()
{
    for (auto& entry : entries)
    {
        if (Polled(entry.second))
            polled.remove(entry.second.socket);
        try
        {
            entry.second.socket.close();
        }
        catch (const Poco::Exception&)
        {
            // Nothing escapes a destructor; the descriptor goes with the socket.
        }
    }
}

bool PendingHeads::Polled(const Waiting& item)
{
    return item.seen == 0 || item.socket.secure();
}

bool PendingHeads::Add(const Poco::Net::StreamSocket& socket, std::string held)
{
    while (entries.size() >= room)
        if (!MakeRoom())
            return false;
    if (socket.secure() && !MakeNonBlocking(socket))
        return false;
    const auto now = Clock::now();
    const bool wholeHead = HasHeadEnd(held.data(), static_cast<int>(held.size()));
    entries[socket.impl()] = Waiting{socket, now, now + limits.headTimeout, 0, std::move(held)};
    polled.add(socket, Socket::SELECT_READ);
    // Bytes read with an earlier request may be decrypted already, or hold a
    // whole head, and the system would not tell of them.
    if (wholeHead)
        Settle(entries.find(socket.impl()), Head::Complete);
    else if (socket.secure())
        Look(entries.find(socket.impl()));
    return true;
}

bool PendingHeads::MakeRoom()
{
    auto oldest = entries.end();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
    {
        const Waiting& item = entry->second;
        if (item.seen == 0 && item.held.empty() &&
            (oldest == entries.end() || item.since < oldest->second.since))
            oldest = entry;
    }
    if (oldest == entries.end())
        return false;
    Settle(oldest, Head::Evicted);
    return true;
}

void PendingHeads::Look(const Socket& socket)
{
    const auto entry = entries.find(socket.impl());
    if (entry != entries.end())
        Look(entry);
}

bool PendingHeads::Sweep(Clock::time_point now)
{
    bool partial = false;
    for (auto entry = entries.begin(); entry != entries.end();)
    {
        if (entry->second.deadline <= now)
        {
            entry = Settle(entry, Head::None);
            continue;
        }
        if (Polled(entry->second))
        {
            ++entry;
            continue;
        }
        partial = true;
        if (AvailableOrZero(entry->second.socket) != entry->second.seen)
            entry = Look(entry);
        else
            ++entry;
    }
    return partial;
}

PendingHeads::Entries::iterator PendingHeads::Look(Entries::iterator entry)
{
    const bool wasPolled = Polled(entry->second);
    const Head head = Inspect(entry->second);
    if (head == Head::Partial)
    {
        if (wasPolled && !Polled(entry->second))
            polled.remove(entry->second.socket);
        return std::next(entry);
    }
    if (head == Head::None)
        return std::next(entry);
    return Settle(entry, head);
}

PendingHeads::Entries::iterator PendingHeads::Settle(Entries::iterator entry, Head head)
{
    Waiting item = entry->second;
    if (Polled(item))
        polled.remove(item.socket);
    const auto next = entries.erase(entry);
    if (item.socket.secure())
    {
        try
        {
            item.socket.setBlocking(true);
        }
        catch (const Poco::Exception&)
        {
            // A broken connection fails at its next use all the same.
        }
    }
    settled(item, head);
    return next;
}

PendingHeads::Head PendingHeads::Inspect(Waiting& item)
{
    if (item.socket.secure())
        return InspectSecure(item);
    const int taken = static_cast<int>(std::min<size_t>(item.held.size(), MaxHeadBytes));
    std::memcpy(peekBuffer.data(), item.held.data(), static_cast<size_t>(taken));
    int count = 0;
    try
    {
        count = item.socket.receiveBytes(peekBuffer.data() + taken, MaxHeadBytes - taken, MSG_PEEK);
    }
    catch (const Poco::Exception&)
    {
        return Head::Closed;
    }
    // A connection answered on a loop does not block: nothing to peek at
    // yet is no close.
    if (count < 0 && taken < MaxHeadBytes)
        return Head::None;
    if (count == 0 && taken < MaxHeadBytes)
        return Head::Closed;
    const Head head = Judge(peekBuffer.data(), taken + std::max(count, 0));
    if (head != Head::Partial)
        return head;
    if (count == item.seen)
        return Head::None;
    item.seen = count;
    return Head::Partial;
}

// Reads what the connection has decrypted (its handshake runs on the way)
// until it would block; the connection is non-blocking while it waits here.
PendingHeads::Head PendingHeads::InspectSecure(Waiting& item)
{
    // The system's own count: what arrived, handshake records included.
    const bool arrived = item.socket.impl()->Poco::Net::SocketImpl::available() > 0;
    bool grown = false;
    while (item.held.size() < static_cast<size_t>(MaxHeadBytes))
    {
        int count = 0;
        try
        {
            count = item.socket.receiveBytes(peekBuffer.data(), MaxHeadBytes);
        }
        catch (const Poco::TimeoutException&)
        {
            // This Poco's TLS layer takes the connection for blocking and
            // reports "would block" so, after a poll that does not wait.
            break;
        }
        catch (const Poco::Exception&)
        {
            return Head::Closed;  // a failed handshake too
        }
        if (count == 0)
            return Head::Closed;
        if (count < 0)
            break;  // the rest of a record or of the handshake is to come
        item.held.append(peekBuffer.data(), static_cast<size_t>(count));
        grown = true;
    }
    // Handshake bytes count as shown, so a stalled handshake is told of too.
    if (arrived || grown)
        item.seen = std::max<int>(1, static_cast<int>(item.held.size()));
    const Head head = Judge(item.held.data(), static_cast<int>(item.held.size()));
    return head == Head::Partial && !grown ? Head::None : head;
}

PendingHeads::Head PendingHeads::Judge(const char* data, int count)
{
    if (HasHeadEnd(data, count))
        return Head::Complete;
    if (count >= MaxHeadBytes)
        return Head::TooLarge;
    return Head::Partial;
}
} // namespace Quorvel::Tools
