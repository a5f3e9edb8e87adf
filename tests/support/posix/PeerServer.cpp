#include "tests/support/PeerServer.h"

#include "tests/support/Polling.h"
#include "tests/support/Ports.h"

#include <Poco/File.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace Quorvel::Testing
{
namespace
{
constexpr int StartAttempts = 5;
constexpr auto PollInterval = std::chrono::milliseconds(20);
constexpr auto ReadyLimit = std::chrono::seconds(5);
constexpr auto StopLimit = std::chrono::seconds(5);
} // namespace

PeerServer::PeerServer(int stopSignal) : stopSignal(stopSignal) {}

PeerServer::~PeerServer()
{
    Stop();
}

void PeerServer::Start(const std::string& name, const std::string& log, const Launch& launch)
{
    for (int attempt = 0; attempt < StartAttempts; ++attempt)
        if (TryStart(launch))
            return;
    throw std::runtime_error(name + " did not start; see " + log);
}

bool PeerServer::Installed(const std::string& binary)
{
    return Poco::File(binary).exists();
}

// False when the program ended first (its port was taken: `process` is
// reset for another try) or did not get ready in time (it is stopped).
bool PeerServer::TryStart(const Launch& launch)
{
    port = FreeLoopbackPort();
    process = std::make_unique<Poco::ProcessHandle>(launch(port));
    bool ended = false;
    const bool ready = WaitUntil(
        [&] {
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
        Stop();
    return ready;
}

void PeerServer::Stop()
{
    if (!process)
        return;
    ::kill(process->id(), stopSignal);
    if (!WaitUntil([&] { return process->tryWait() != -1; }, StopLimit, PollInterval))
    {
        Poco::Process::kill(*process);
        process->wait();
    }
    process.reset();
}
} // namespace Quorvel::Testing
