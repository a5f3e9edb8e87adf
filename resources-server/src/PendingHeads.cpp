#include "resources-server/src/PendingHeads.h"

#include <Poco/Exception.h>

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
} // namespace

bool PendingHeads::HasHeadEnd(const char* data, int size)
{
    const std::string_view text(data, static_cast<size_t>(size));
    return text.find("\r\n\r\n") != std::string_view::npos ||
           text.find("\n\n") != std::string_view::npos;
}

PendingHeads::PendingHeads(Poco::Net::PollSet& polled, const Limits& limits, Settled settled)
    : polled(polled), limits(limits), settled(std::move(settled)), peekBuffer(MaxHeadBytes)
{
}

PendingHeads::~PendingHeads()
{
    for (auto& entry : entries)
    {
        if (entry.second.seen == 0)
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

bool PendingHeads::Add(const Poco::Net::StreamSocket& socket)
{
    if (entries.size() >= limits.maxWaiting)
        return false;
    const auto now = Clock::now();
    entries[socket.impl()] = Waiting{socket, now, now + limits.headTimeout, 0};
    polled.add(socket, Socket::SELECT_READ);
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
        if (entry->second.seen == 0)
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
    return Settle(entry, head);
}

PendingHeads::Entries::iterator PendingHeads::Settle(Entries::iterator entry, Head head)
{
    Waiting item = entry->second;
    if (item.seen == 0)
        polled.remove(item.socket);
    const auto next = entries.erase(entry);
    settled(item, head);
    return next;
}

PendingHeads::Head PendingHeads::Inspect(Waiting& item)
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
} // namespace Quorvel::Tools
