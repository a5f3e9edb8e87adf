#pragma once

// Connections on loopback that send bytes exactly as given, for heads no
// HTTP client library would write.

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <cstdint>
#include <string>

namespace Quorvel::Testing
{
// A connection that sends exactly what it is given and reads only when told.
inline Poco::Net::StreamSocket RawConnection(uint16_t port, int receiveBuffer = 0)
{
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress::IPv4);
    if (receiveBuffer > 0)
        socket.setReceiveBufferSize(receiveBuffer);
    socket.connect(Poco::Net::SocketAddress("127.0.0.1", port), Poco::Timespan(10, 0));
    return socket;
}

inline void SendText(Poco::Net::StreamSocket& socket, const std::string& text)
{
    socket.sendBytes(text.data(), static_cast<int>(text.size()));
}

// Reads until the server closes the connection (bounded): what it sent.
inline std::string ReadToEnd(Poco::Net::StreamSocket& socket)
{
    socket.setReceiveTimeout(Poco::Timespan(30, 0));
    std::string received;
    char buffer[65536];
    try
    {
        for (int n; (n = socket.receiveBytes(buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<size_t>(n));
    }
    catch (const Poco::Exception&)
    {
        // A reset also ends the connection.
    }
    return received;
}
} // namespace Quorvel::Testing
