#include "updatemanager/src/InstallThread.h"

#include "updatemanager/src/Installer.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

#include <chrono>
#include <exception>

namespace Quorvel::UpdateManager
{
namespace
{
constexpr std::chrono::milliseconds IdleSleep{500};

void RunUninstallJob(Installer& installer)
{
    installer.running = true;
    // On failure the status stays UninstallInProgress, which JobOutcomeText reads as failed.
    if (RunUninstaller(installer.uninstallerPath.string(), installer.silent))
        installer.status = ProductStatus::UninstallComplete;
    installer.running = false;
}

void RunJob(Installer& installer)
{
    // Nothing may leave the worker: the job's outcome is its status.
    try
    {
        const ProductStatus status = installer.status;
        if (status == ProductStatus::InstallInProgress)
            installer.RunInstallJob();
        else if (status == ProductStatus::UninstallInProgress)
            RunUninstallJob(installer);
    }
    catch (const std::exception& error)
    {
        // The exception may have skipped the job's own reset of this flag.
        installer.running = false;
        QUORVEL_LOG(LogCategories::Install, LogError, "Install job failed: " << error.what());
    }
    installer.jobOutcome = installer.status.load();
}
} // namespace

// The thread starts during member initialisation; worker is declared last, so the stop flag and
// both rings already exist.
InstallThread::InstallThread()
    : worker(&InstallThread::ThreadMain, this)
{
}

InstallThread::~InstallThread()
{
    stopRequested.exchange(true);
    if (worker.joinable())
        worker.join();
}

bool InstallThread::Enqueue(Installer* installer)
{
    return pendingJobs.Push(installer);
}

Installer* InstallThread::PopFinished()
{
    Installer* installer = nullptr;
    return finishedJobs.Pop(installer) ? installer : nullptr;
}

void InstallThread::ThreadMain()
{
    QUORVEL_LOG(LogCategories::Install, LogInfo, "Start install thread");
    while (!stopRequested)
    {
        Installer* installer = nullptr;
        while (!stopRequested && pendingJobs.Pop(installer))
        {
            if (installer == nullptr)
                continue;
            RunJob(*installer);
            // A full finished queue loses the job; the engine sees no outcome for it.
            finishedJobs.Push(installer);
        }
        if (!stopRequested)
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + IdleSleep);
    }
}
} // namespace Quorvel::UpdateManager
