#include "resources-server/src/WakeSignal.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

namespace Quorvel::Tools
{
WakeSignal::WakeSignal() : receiver(Poco::Net::SocketAddress("127.0.0.1", 0))
{
    sender.connect(receiver.address());
    receiver.setBlocking(false);
}

void WakeSignal::Wake()
{
    try
    {
        sender.sendBytes("w", 1);
    }
    catch (const Poco::Exception&)
    {
        // The polling thread looks again within its interval all the same.
    }
}

void WakeSignal::Drain()
{
    char drained[64];
    try
    {
        while (receiver.receiveBytes(drained, sizeof drained) > 0)
        {
        }
    }
    catch (const Poco::Exception&)
    {
        // Nothing left to read (the socket does not block): drained.
    }
}
} // namespace Quorvel::Tools
