#pragma once

namespace Quorvel::Platform
{
// Holds back the signals that ask a server to stop (POSIX: SIGINT, SIGQUIT,
// SIGTERM) in the calling thread and in every thread it starts afterwards, so
// that one arriving before the server waits for it (Poco's
// waitForTerminationRequest) is kept pending instead of ending the process
// without its orderly stop. Call first, before any thread starts. Windows
// delivers its stop through a console handler: nothing to do there.
void HoldStopSignals();
} // namespace Quorvel::Platform
