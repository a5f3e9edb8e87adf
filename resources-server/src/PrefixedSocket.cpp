#include "resources-server/src/PrefixedSocket.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Quorvel::Tools
{
// The descriptor is shared so that options and polls reach the connection;
// it is the connection's to close, never this object's.
PrefixedSocketImpl::PrefixedSocketImpl(const Poco::Net::StreamSocket& connection,
                                       std::string held)
    : Poco::Net::StreamSocketImpl(connection.impl()->sockfd()),
      connection(connection),
      held(std::move(held))
{
}

PrefixedSocketImpl::~PrefixedSocketImpl()
{
    reset();
}

void PrefixedSocketImpl::PutBack(const std::string& bytes)
{
    held.insert(0, bytes);
}

std::string PrefixedSocketImpl::TakeHeld()
{
    return std::exchange(held, std::string());
}

int PrefixedSocketImpl::receiveBytes(void* buffer, int length, int flags)
{
    if (held.empty() || length <= 0)
        return connection.impl()->receiveBytes(buffer, length, flags);
    const size_t count = std::min(held.size(), static_cast<size_t>(length));
    std::memcpy(buffer, held.data(), count);
    held.erase(0, count);
    return static_cast<int>(count);
}

int PrefixedSocketImpl::sendBytes(const void* buffer, int length, int flags)
{
    return connection.impl()->sendBytes(buffer, length, flags);
}

int PrefixedSocketImpl::available()
{
    return static_cast<int>(held.size()) + connection.impl()->available();
}

bool PrefixedSocketImpl::secure() const
{
    return connection.secure();
}

void PrefixedSocketImpl::shutdown()
{
    connection.impl()->shutdown();
}

void PrefixedSocketImpl::close()
{
    connection.impl()->close();
    reset();
}
} // namespace Quorvel::Tools
