#pragma once

// Start and stop of a server program the tests run (nginx, tinyproxy).

#include <Poco/Process.h>

#include <cstdint>
#include <memory>

namespace Quorvel::Testing
{
// Waits until the server just started accepts connections on `port`: true
// then. False when it ended first (a port taken in between: `process` is
// reset and the caller may try another port) or when it did not get ready in
// time (it is stopped with `stopSignal`).
bool AwaitListening(std::unique_ptr<Poco::ProcessHandle>& process, uint16_t port, int stopSignal);

// Sends `signal`, kills the server if it has not ended after a bounded wait,
// and resets `process`. Nothing happens without a process.
void StopServer(std::unique_ptr<Poco::ProcessHandle>& process, int signal);
} // namespace Quorvel::Testing
