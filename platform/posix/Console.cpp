#include "platform/Console.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace Quorvel::Platform
{
namespace
{
// Lock-free, so a signal handler may touch it.
std::atomic<int> interrupts{0};

extern "C" void CountInterrupt(int /*signalNumber*/)
{
    interrupts.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

void UseParentConsole()
{
    // A POSIX program keeps the terminal it was started from.
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void CountInterrupts()
{
    struct sigaction action{};
    action.sa_handler = CountInterrupt;
    // The next one is the system's again.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptCount()
{
    return interrupts.load(std::memory_order_relaxed);
}
} // namespace Quorvel::Platform
