#include "resources-server/src/ExchangeSession.h"

#include "resources-server/src/PendingHeads.h"
#include "resources-server/src/RequestHead.h"
#include "resources-server/src/WouldBlock.h"

#include <Poco/Buffer.h>
#include <Poco/Exception.h>

#include <algorithm>

namespace Quorvel::Tools
{
namespace
{
// A body the exchange sends itself (64 KiB at most) and its head; a longer
// body leaves in parts this size. Reserved whole at the first write, so the
// buffer is not grown piece by piece.
constexpr size_t GatherLimit = 65536 + 4096;
} // namespace

ExchangeSession::ExchangeSession(const Poco::Net::StreamSocket& socket,
                                 Poco::Net::HTTPServerParams::Ptr params)
    : HTTPServerSession(socket, params)
{
}

ExchangeSession::Read ExchangeSession::ReadHead(std::string& text)
{
    constexpr size_t Limit = PendingHeads::MaxHeadBytes;
    char buffer[4096];
    for (;;)
    {
        const size_t end = RequestHead::EndOf(pending);
        if (end != std::string::npos && end <= Limit)
        {
            text = pending.substr(0, end);
            pending.erase(0, end);
            return Read::Head;
        }
        if (pending.size() >= Limit)
            return Read::TooLarge;
        const auto wanted = static_cast<std::streamsize>(std::min(sizeof buffer, Limit));
        const int got = read(buffer, wanted);
        if (got <= 0)
            return Read::Closed;
        pending.append(buffer, static_cast<size_t>(got));
    }
}

bool ExchangeSession::ReadBody(size_t length, std::string& body)
{
    char buffer[4096];
    while (pending.size() < length)
    {
        const auto wanted = static_cast<std::streamsize>(std::min(sizeof buffer, length - pending.size()));
        const int got = read(buffer, wanted);
        if (got <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(got));
    }
    body = pending.substr(0, length);
    pending.erase(0, length);
    return true;
}

std::string ExchangeSession::TakeUnread()
{
    Poco::Buffer<char> rest(0);
    drainBuffer(rest);
    std::string unread;
    unread.swap(pending);
    unread.append(rest.begin(), rest.size());
    return unread;
}

int ExchangeSession::write(const char* buffer, std::streamsize length)
{
    const auto size = static_cast<size_t>(length);
    if (failed || (outgoing.size() + size > GatherLimit && !full && !Flush()))
        return -1;
    if (outgoing.capacity() < GatherLimit)
        outgoing.reserve(GatherLimit);
    outgoing.append(buffer, size);
    return static_cast<int>(length);
}

bool ExchangeSession::Flush()
{
    size_t done = 0;
    // After a failure nothing more goes out: the client could not frame it.
    while (!failed && !full && done < outgoing.size())
    {
        int sent = -1;
        try
        {
            const auto left = static_cast<std::streamsize>(outgoing.size() - done);
            sent = HTTPServerSession::write(outgoing.data() + done, left);
            full = keepUnsent && sent < 0;
        }
        catch (const Poco::Exception& e)
        {
            // Cut by the watch, reset or gone: what went is counted.
            full = keepUnsent && WouldBlock(e);
        }
        failed = sent <= 0 && !full;
        if (sent > 0)
        {
            done += static_cast<size_t>(sent);
            written += sent;
        }
    }
    if (full && !failed)
    {
        outgoing.erase(0, done);
        return true;
    }
    outgoing.clear();  // its room serves the connection's next answer
    return !failed;
}

std::string ExchangeSession::TakeUnsent()
{
    std::string unsent;
    if (full)
        unsent.swap(outgoing);
    full = false;
    return unsent;
}
} // namespace Quorvel::Tools
