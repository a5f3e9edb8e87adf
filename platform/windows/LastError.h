#pragma once

#include <string>

namespace Quorvel::Platform::Windows
{
// The system's text for the calling thread's last error, as UTF-8, with the
// code after it: "Access is denied (5)".
std::string LastErrorText();
} // namespace Quorvel::Platform::Windows
