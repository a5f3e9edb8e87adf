#include "resources-server/src/WouldBlock.h"

#include <Poco/Net/SocketDefs.h>

namespace Quorvel::Tools
{
bool WouldBlock(const Poco::Exception& failure)
{
    return dynamic_cast<const Poco::TimeoutException*>(&failure) != nullptr ||
           failure.code() == POCO_EWOULDBLOCK || failure.code() == POCO_EAGAIN;
}
} // namespace Quorvel::Tools
