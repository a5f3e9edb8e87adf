#pragma once

#include "updatemanager/src/SpscRing.h"

#include "common/CSingleton.h"

#include <atomic>
#include <cstddef>
#include <thread>

namespace Quorvel::UpdateManager
{
class Installer;

// Process-wide worker that runs install jobs one after another. The
// user-interface thread enqueues jobs and pops finished ones; the worker runs
// them. The installers are not owned and must outlive their jobs. Instance()
// starts the worker; DestroyInstance() stops it and must not be called from a
// job (the worker cannot join itself).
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
    using JobQueue = SpscRing<Installer*, JobQueueCapacity>;

    InstallThread();
    ~InstallThread() override; // waits for a running job; abandons queued ones
    void ThreadMain();

    std::atomic<bool> stopRequested{false};
    JobQueue pendingJobs;  // produced by the user-interface thread, consumed by the worker
    JobQueue finishedJobs; // produced by the worker, consumed by the user-interface thread
    std::thread worker;
};
} // namespace Quorvel::UpdateManager
