#pragma once

#include "common/CSingleton.h"

#include <atomic>
#include <cstddef>
#include <thread>

namespace Quorvel::UpdateManager
{
class Installer;

// Process-wide worker that runs install jobs one after another. The
// user-interface thread enqueues jobs and pops finished ones; the worker runs
// them. The installers are not owned and must outlive their jobs.
class InstallThread : public CSingleton<InstallThread>
{
    friend class CSingleton<InstallThread>;

public:
    static constexpr size_t JobQueueCapacity = 32;

    // False (queue unchanged) when 32 jobs already wait.
    bool Enqueue(Installer* installer);
    // Null when no job has finished.
    Installer* PopFinished();

private:
    InstallThread();
    ~InstallThread() override; // waits for a running job; abandons queued ones
    void ThreadMain();
};
} // namespace Quorvel::UpdateManager
