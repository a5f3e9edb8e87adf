#include "platform/StopSignals.h"

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

namespace Quorvel::Platform
{
void HoldStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&stopSignals, signal);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}
} // namespace Quorvel::Platform
