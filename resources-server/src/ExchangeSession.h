#pragma once

#include <Poco/Net/HTTPServerSession.h>

#include <cstdint>
#include <string>

namespace Quorvel::Tools
{
// The session of one connection, read by the server itself: heads are
// taken byte for byte (Poco's reader loses 0xFF bytes, which lets a name
// with one inside pass for another), and what the client sent after a head
// stays here for the next. What is written is gathered and sent at Flush, so
// an answer's head and a small body leave in one send rather than one per
// 4 KiB of Poco's stream buffer. Counts the bytes the connection took.
class ExchangeSession : public Poco::Net::HTTPServerSession
{
public:
    enum class Read
    {
        Head,
        Closed,    // before a whole head
        TooLarge,  // no head end within the limit
    };

    ExchangeSession(const Poco::Net::StreamSocket& socket,
                    Poco::Net::HTTPServerParams::Ptr params);

    // The next head, up to and including its empty line, into `text`.
    // Throws Poco's time-out when the client stops sending.
    Read ReadHead(std::string& text);
    // The `length` bytes that follow the head read last; false when the
    // client closes first. Throws Poco's time-out when it stops sending.
    bool ReadBody(size_t length, std::string& body);
    // Hands over what the client sent after the heads read; none is kept.
    std::string TakeUnread();
    // Sends what was written since the last flush; false when the
    // connection failed or timed out, and those bytes are not counted.
    // Once a connection that does not block takes no more, the rest stays
    // here, with all written after it, for TakeUnsent.
    bool Flush();
    // Keeps what the connection does not take at once instead of waiting.
    void KeepUnsent() { keepUnsent = true; }
    // Hands over what was kept; none is kept afterwards.
    std::string TakeUnsent();
    bool Failed() const { return failed; }
    // Bytes sent on the connection so far.
    int64_t Written() const { return written; }

protected:
    int write(const char* buffer, std::streamsize length) override;

private:
    std::string pending;
    std::string outgoing;
    bool failed = false;
    bool keepUnsent = false;
    bool full = false;  // the connection took no more: the rest is kept
    int64_t written = 0;
};
} // namespace Quorvel::Tools
