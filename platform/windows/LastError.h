#pragma once

#include <string>

namespace Quorvel::Platform::Windows
{
// The system's text for an error code, as UTF-8, with the code after it:
// "Access is denied (5)"; "error (N)" when the system has no text for it.
std::string ErrorText(unsigned long error);
// The same for the calling thread's last error.
std::string LastErrorText();
} // namespace Quorvel::Platform::Windows
