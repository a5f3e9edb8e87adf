#include "resources-server/src/SecureBodyWriter.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstring>

namespace Quorvel::Tools
{
namespace
{
// One record's worth: the most TLS puts in a record.
constexpr int RecordSize = 16384;
} // namespace

bool SecureBodyWriter::Prepare(Poco::Net::StreamSocket& socket)
{
    try
    {
        socket.setBlocking(false);
        socket.setSendTimeout(Poco::Timespan(0));
        socket.setReceiveTimeout(Poco::Timespan(0));
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

int64_t SecureBodyWriter::Send(Poco::Net::StreamSocket& socket,
                               const Platform::SendableFile& file, int64_t offset, int64_t count)
{
    if (failed)
        return -1;
    if (buffer.empty())
        buffer.resize(RecordSize);
    int64_t taken = 0;
    while (taken < count || held > 0)
    {
        if (held == 0)
        {
            const int64_t wanted = std::min<int64_t>(RecordSize, count - taken);
            const int64_t got = file.Read(offset + taken, buffer.data(), wanted);
            // Nothing read of a non-empty range: the file is shorter than it was.
            if (got <= 0)
                failed = true;
            else
                held = static_cast<int>(got);
        }
        const int written = failed ? -1 : Write(socket);
        if (written < 0)
            failed = true;
        if (written <= 0)
            break;
        taken += written;
    }
    // Bytes that went before a failure count; the failure shows at the next call.
    return taken > 0 || !failed ? taken : -1;
}

int SecureBodyWriter::Write(Poco::Net::StreamSocket& socket)
{
    int written = 0;
    try
    {
        written = socket.sendBytes(buffer.data(), held);
    }
    catch (const Poco::TimeoutException&)
    {
        return 0;  // "would block", as this Poco's TLS layer reports it
    }
    catch (const Poco::Exception&)
    {
        return -1;
    }
    if (written < 0)
        return 0;  // wants to read or write first: tried again when ready
    if (written == 0)
        return -1;
    held -= written;
    // A write that took part of the bytes has ended; the rest is a new one.
    if (held > 0)
        std::memmove(buffer.data(), buffer.data() + written, static_cast<size_t>(held));
    return written;
}
} // namespace Quorvel::Tools
