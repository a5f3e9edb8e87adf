/*
 * Waits until a started server accepts connections, and stops one by signal, then by force if it
 * outlasts StopLimit. Both functions poll the process and empty the caller's handle once it has
 * ended, so a handle still set after AwaitListening means a server that is listening.
 */
#include "tests/support/ServerProcess.h"

#include "tests/support/Polling.h"
#include "tests/support/Ports.h"

#include <chrono>
#include <csignal>

namespace Quorvel::Testing
{
namespace
{
constexpr auto PollInterval = std::chrono::milliseconds(20);
constexpr auto ReadyLimit = std::chrono::seconds(5);
constexpr auto StopLimit = std::chrono::seconds(5);
} // namespace

bool AwaitListening(std::unique_ptr<Poco::ProcessHandle>& process, uint16_t port, int stopSignal)
{
    bool ended = false;
    const bool ready = WaitUntil(
        [&] {
            // Asked before the port, so that a server that died at the start ends the wait early
            // and another program on that port is not taken for it.
            ended = process->tryWait() != -1;
            return ended || AcceptsConnections(port);
        },
        ReadyLimit, PollInterval);
    if (ended)
    {
        process.reset();
        return false;
    }
    if (!ready)
        StopServer(process, stopSignal);
    return ready;
}

void StopServer(std::unique_ptr<Poco::ProcessHandle>& process, int signal)
{
    if (!process)
        return;
    ::kill(process->id(), signal);
    if (!WaitUntil([&] { return process->tryWait() != -1; }, StopLimit, PollInterval))
    {
        // The signal was not enough within the limit; wait then collects the killed process before
        // its handle goes.
        Poco::Process::kill(*process);
        process->wait();
    }
    process.reset();
}
} // namespace Quorvel::Testing
