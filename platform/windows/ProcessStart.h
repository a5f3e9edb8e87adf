#pragma once

// How a Windows start that the system refused goes on, apart so that the
// tests can give it the system's own error codes: wine has no UAC and never
// answers that a program needs administrator rights.
#include <string>

namespace Quorvel::Platform::Windows
{
enum class StartFailure
{
    Refused,        // any other error: the program does not run
    NeedsElevation, // ERROR_ELEVATION_REQUIRED: start it through "runas"
    Declined,       // ERROR_CANCELLED: the user said no to the prompt
};

StartFailure ClassifyStartError(unsigned long error);

// Test seam: the next starts get these error codes in place of the system's
// answers, `create` for the plain start (CreateProcessW) and `elevated` for
// the "runas" start (ShellExecuteExW); 0 lets the system answer. Set it
// before a run begins and clear it after; any thread.
void SetStartErrorsForTests(unsigned long create, unsigned long elevated);
} // namespace Quorvel::Platform::Windows
