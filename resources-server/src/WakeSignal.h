#pragma once

#include <Poco/Net/DatagramSocket.h>

namespace Quorvel::Tools
{
// Ends a thread's poll from any other thread: a datagram the thread sends
// itself on loopback, its receiving socket polled beside the others.
class WakeSignal
{
public:
    WakeSignal();

    // The socket to poll for reading.
    const Poco::Net::DatagramSocket& Socket() const { return receiver; }
    // Any thread.
    void Wake();
    // The polling thread, once the socket was reported readable.
    void Drain();

private:
    Poco::Net::DatagramSocket receiver;
    Poco::Net::DatagramSocket sender;
};
} // namespace Quorvel::Tools
