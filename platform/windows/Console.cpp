#include "platform/Console.h"

#include <atomic>

#include <windows.h>

namespace Quorvel::Platform
{
namespace
{
std::atomic<int> interrupts{0};

// Runs on a thread of the system's; the first interrupt only counts, later
// ones go on to the default handler, which ends the process.
BOOL WINAPI CountInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    return interrupts.fetch_add(1, std::memory_order_relaxed) == 0 ? TRUE : FALSE;
}
} // namespace

bool StandardErrorIsTerminal()
{
    DWORD mode = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return error != nullptr && error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) != FALSE;
}

void CountInterrupts()
{
    SetConsoleCtrlHandler(CountInterrupt, TRUE);
}

int InterruptCount()
{
    return interrupts.load(std::memory_order_relaxed);
}
} // namespace Quorvel::Platform
