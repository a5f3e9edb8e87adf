#pragma once

#include <string>

namespace Quorvel::Platform
{
// `what`, then ": " and the system's text for the errno value `code`
// ("write error: File too large"); `what` alone when `code` is 0. Any thread.
std::string SystemErrorText(const std::string& what, int code);
} // namespace Quorvel::Platform
