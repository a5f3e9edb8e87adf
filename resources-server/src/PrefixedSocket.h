#pragma once

#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>

#include <string>

namespace Quorvel::Tools
{
// A connection whose first bytes were taken from it already (by the gate,
// or by the reading of an earlier request): reads give those bytes first,
// then the connection's own. Everything else goes to the connection itself,
// TLS included, and closing closes it. One thread at a time.
class PrefixedSocketImpl : public Poco::Net::StreamSocketImpl
{
public:
    PrefixedSocketImpl(const Poco::Net::StreamSocket& connection, std::string held);
    ~PrefixedSocketImpl() override;

    // Puts bytes back in front of those still held.
    void PutBack(const std::string& bytes);
    // The bytes held and not read yet.
    const std::string& Held() const { return held; }
    // Hands over the held bytes; none are held afterwards.
    std::string TakeHeld();

    using Poco::Net::StreamSocketImpl::receiveBytes;
    using Poco::Net::StreamSocketImpl::sendBytes;
    int receiveBytes(void* buffer, int length, int flags = 0) override;
    int sendBytes(const void* buffer, int length, int flags = 0) override;
    int available() override;
    bool secure() const override;
    void shutdown() override;
    void close() override;

private:
    Poco::Net::StreamSocket connection;
    std::string held;
};
} // namespace Quorvel::Tools
