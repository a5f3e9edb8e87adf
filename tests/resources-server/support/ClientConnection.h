#pragma once

// A client's connection on loopback, plain or TLS (trusting the test CA),
// that sends and reads exactly what the test tells it to.

#include "tests/resources-server/support/RawConnection.h"

#include "tests/support/TestCertificates.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>

#include <cstdint>
#include <utility>

namespace Quorvel::Testing
{
// A small `receiveBuffer` lets a client that reads nothing stall the
// server's sends soon.
inline Poco::Net::StreamSocket ClientConnection(uint16_t port, bool tls, int receiveBuffer = 0)
{
    Poco::Net::StreamSocket plain = RawConnection(port, receiveBuffer);
    if (!tls)
        return plain;
    Poco::Net::initializeSSL();
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "",
                               TestCertificates::Shared().CaFile(),
                               Poco::Net::Context::VERIFY_RELAXED);
    // The handshake then waits no longer than the receive timeout.
    plain.setReceiveTimeout(Poco::Timespan(10, 0));
    Poco::Net::SecureStreamSocket socket =
        Poco::Net::SecureStreamSocket::attach(plain, "localhost", context);
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    return std::move(socket);
}
} // namespace Quorvel::Testing
