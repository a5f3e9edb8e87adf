#pragma once

#include "platform/SendableFile.h"

#include <Poco/Net/StreamSocket.h>

#include <cstdint>
#include <vector>

namespace Quorvel::Tools
{
// Writes a file's bytes as TLS records on a connection that must not block:
// the bytes of a write the connection cannot take just now stay in this
// writer's buffer and go again, the same bytes, when it is ready, as TLS
// requires. One writer per connection; one thread at a time.
class SecureBodyWriter
{
public:
    // Makes the connection's writes return at once; false when it has failed.
    // Poco's TLS layer takes the connection for blocking whatever its mode
    // and waits the socket's timeouts for it before reporting "would block".
    static bool Prepare(Poco::Net::StreamSocket& socket);

    // Sends up to `count` bytes of `file` from `offset`, the bytes held back
    // from the last call first (`offset` counts from after them): how many
    // the connection took, 0 when it takes none just now, -1 when it or the
    // file failed.
    int64_t Send(Poco::Net::StreamSocket& socket, const Platform::SendableFile& file,
                 int64_t offset, int64_t count);

private:
    // 0 when the connection takes no more now, -1 on a failure.
    int Write(Poco::Net::StreamSocket& socket);

    std::vector<char> buffer;  // allocated at the first send
    int held = 0;               // bytes at its start that are still to go
    bool failed = false;
};
} // namespace Quorvel::Tools
