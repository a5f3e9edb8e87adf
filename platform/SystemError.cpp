#include "platform/SystemError.h"

#include <system_error>

namespace Quorvel::Platform
{
std::string SystemErrorText(const std::string& what, int code)
{
    // The category's message, unlike strerror, is safe on any thread.
    return code == 0 ? what : what + ": " + std::generic_category().message(code);
}
} // namespace Quorvel::Platform
