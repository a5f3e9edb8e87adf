#include "updatemanager/src/InstallThread.h"
#include "updatemanager/src/Installer.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Quorvel::UpdateManager;
using Quorvel::Testing::LogCapture;
using Quorvel::Testing::ReadFile;
using Quorvel::Testing::TempDir;
using Quorvel::Testing::WaitUntil;
using Quorvel::Testing::WriteFile;
using Quorvel::Testing::WriteScript;
namespace fs = boost::filesystem;

namespace
{
using namespace std::chrono_literals;

class InstallThreadTest : public ::testing::Test
{
protected:
    void TearDown() override { InstallThread::DestroyInstance(); }

    InstallThread& Thread() { return *InstallThread::Instance(); }

    // A job whose installer file is a program with `body` (none when empty).
    Installer* Job(const std::string& name, const std::string& body = "",
                   ProductStatus status = ProductStatus::InstallInProgress)
    {
        jobs.push_back(std::make_unique<Installer>());
        Installer* job = jobs.back().get();
        job->installerPath = dir.Path() / name;
        job->uninstallerPath = job->installerPath;
        job->silent = true;
        job->status = status;
        if (!body.empty())
            WriteScript(job->installerPath.string(), body);
        return job;
    }

    // A program that writes its arguments, one a line, to `name` + ".args".
    Installer* Recorder(const std::string& name, int exitCode = 0,
                        ProductStatus status = ProductStatus::InstallInProgress)
    {
        const std::string record = Record(name);
        return Job(name,
                   ": > '" + record + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                       "'; done\nexit " + std::to_string(exitCode) + "\n",
                   status);
    }

    std::string Record(const std::string& name) const { return dir / (name + ".args"); }

    // A program that runs until the test creates its release file.
    Installer* Blocker()
    {
        return Job("blocker.exe", "touch '" + started + "'\ni=0\n"
                                  "while [ ! -e '" + release + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
    }

    void Release() { WriteFile(release, ""); }
    bool BlockerStarted() const { return fs::exists(started); }

    // Pops `count` finished jobs in the order they come (fewer after a minute).
    std::vector<Installer*> Finished(size_t count)
    {
        std::vector<Installer*> finished;
        WaitUntil([&] {
            while (Installer* job = Thread().PopFinished())
                finished.push_back(job);
            return finished.size() >= count;
        });
        return finished;
    }

    TempDir dir;
    const std::string started = dir / "blocker.started";
    const std::string release = dir / "blocker.release";
    std::vector<std::unique_ptr<Installer>> jobs;
};

using InstallThreadJobs = InstallThreadTest;

TEST_F(InstallThreadJobs, RunsAnInstallJobAndHandsTheSameInstallerBack)
{
    LogCapture log;
    Installer* job = Recorder("setup.exe");
    job->arguments = "/NORESTART /LOG";
    ASSERT_TRUE(Thread().Enqueue(job));

    ASSERT_EQ(Finished(1), std::vector<Installer*>{job});
    EXPECT_EQ(job->status, ProductStatus::InstallComplete);
    EXPECT_FALSE(job->running);
    EXPECT_EQ(job->arguments, "");
    EXPECT_EQ(ReadFile(Record("setup.exe")), "/VERYSILENT\n/NORESTART\n/LOG\n");
    EXPECT_EQ(log.Count("Start install thread"), 1u);
    EXPECT_EQ(Thread().PopFinished(), nullptr);
}

TEST_F(InstallThreadJobs, EveryOutcomeComesBackInQueueOrderAndAnUnreadableArchiveStopsNothing)
{
    Installer* succeeding = Recorder("good.exe", 0);
    Installer* failing = Recorder("bad.exe", 1);
    Installer* missing = Job("missing.exe");
    Installer* unreadable = Job("broken.zip");
    WriteFile(unreadable->installerPath.string(), "PK\x03\x04 but nothing after it");
    Installer* after = Recorder("after.exe", 0);
    const std::vector<Installer*> queued{succeeding, failing, missing, unreadable, after};
    LogCapture log;
    for (Installer* job : queued)
        ASSERT_TRUE(Thread().Enqueue(job));

    EXPECT_EQ(Finished(queued.size()), queued);
    EXPECT_EQ(succeeding->status, ProductStatus::InstallComplete);
    EXPECT_EQ(failing->status, ProductStatus::Error);
    EXPECT_EQ(missing->status, ProductStatus::UpdateNeeded);
    EXPECT_EQ(unreadable->status, ProductStatus::Error);
    EXPECT_EQ(after->status, ProductStatus::InstallComplete);
    EXPECT_TRUE(log.Contains("Failed to unpack archive " + unreadable->installerPath.string()));
}

TEST_F(InstallThreadJobs, UninstallerExitCodeDecidesWhetherTheUninstallCompletes)
{
    Installer* succeeding = Recorder("uninstall0.exe", 0, ProductStatus::UninstallInProgress);
    Installer* failing = Recorder("uninstall3.exe", 3, ProductStatus::UninstallInProgress);
    failing->silent = false;
    ASSERT_TRUE(Thread().Enqueue(succeeding));
    ASSERT_TRUE(Thread().Enqueue(failing));

    EXPECT_EQ(Finished(2), (std::vector<Installer*>{succeeding, failing}));
    EXPECT_EQ(succeeding->status, ProductStatus::UninstallComplete);
    EXPECT_EQ(ReadFile(Record("uninstall0.exe")), "/VERYSILENT\n");
    EXPECT_EQ(failing->status, ProductStatus::UninstallInProgress);
    EXPECT_TRUE(fs::exists(Record("uninstall3.exe")));
    EXPECT_FALSE(failing->running);
}

TEST_F(InstallThreadJobs, JobsInOtherStatusesRunNothingAndNullJobsAreSkipped)
{
    Installer* available = Recorder("available.exe", 0, ProductStatus::InstallerAvailable);
    Installer* starting = Recorder("start.exe", 0, ProductStatus::UninstallerStart);
    Installer* last = Recorder("last.exe", 0);
    ASSERT_TRUE(Thread().Enqueue(available));
    ASSERT_TRUE(Thread().Enqueue(nullptr));
    ASSERT_TRUE(Thread().Enqueue(starting));
    ASSERT_TRUE(Thread().Enqueue(last));

    EXPECT_EQ(Finished(3), (std::vector<Installer*>{available, starting, last}));
    EXPECT_EQ(available->status, ProductStatus::InstallerAvailable);
    EXPECT_EQ(starting->status, ProductStatus::UninstallerStart);
    EXPECT_FALSE(fs::exists(Record("available.exe")));
    EXPECT_FALSE(fs::exists(Record("start.exe")));
    EXPECT_EQ(last->status, ProductStatus::InstallComplete);
}

TEST_F(InstallThreadJobs, TwoJobsRunOneAfterTheOtherNeverAtOnce)
{
    const std::string log = dir / "runs.log";
    const std::string lock = dir / "running.lock";
    auto body = [&](const std::string& name) {
        return "mkdir '" + lock + "' 2>/dev/null || echo overlap >> '" + log + "'\n"
               "echo 'start " + name + "' >> '" + log + "'\nsleep 0.3\n"
               "echo 'end " + name + "' >> '" + log + "'\nrmdir '" + lock + "'\n";
    };
    Installer* first = Job("first.exe", body("first"));
    Installer* second = Job("second.exe", body("second"));
    ASSERT_TRUE(Thread().Enqueue(first));
    ASSERT_TRUE(Thread().Enqueue(second));

    EXPECT_EQ(Finished(2), (std::vector<Installer*>{first, second}));
    EXPECT_EQ(ReadFile(log), "start first\nend first\nstart second\nend second\n");
}

TEST_F(InstallThreadJobs, ANewInstanceAfterDestructionRunsJobsAgain)
{
    LogCapture log;
    Installer* before = Recorder("before.exe");
    ASSERT_TRUE(Thread().Enqueue(before));
    ASSERT_EQ(Finished(1).size(), 1u);
    InstallThread::DestroyInstance();

    Installer* after = Recorder("after.exe");
    ASSERT_TRUE(Thread().Enqueue(after));
    EXPECT_EQ(Finished(1), std::vector<Installer*>{after});
    EXPECT_EQ(after->status, ProductStatus::InstallComplete);
    EXPECT_EQ(log.Count("Start install thread"), 2u);
}

using InstallThreadQueues = InstallThreadTest;

TEST_F(InstallThreadQueues, ThirtyTwoJobsCanWaitAndTheThirtyThirdIsRefused)
{
    ASSERT_TRUE(Thread().Enqueue(Blocker()));
    ASSERT_TRUE(WaitUntil([&] { return BlockerStarted(); }));

    std::vector<Installer*> waiting;
    for (size_t i = 0; i < InstallThread::JobQueueCapacity; ++i)
    {
        waiting.push_back(Job("missing" + std::to_string(i) + ".exe"));
        EXPECT_TRUE(Thread().Enqueue(waiting.back())) << i;
    }
    Installer* refused = Job("refused.exe");
    EXPECT_FALSE(Thread().Enqueue(refused));

    Release();
    EXPECT_TRUE(WaitUntil([&] { return waiting.back()->status == ProductStatus::UpdateNeeded; }));
    for (Installer* job : waiting)
        EXPECT_EQ(job->status, ProductStatus::UpdateNeeded);
    EXPECT_EQ(refused->status, ProductStatus::InstallInProgress);
}

TEST_F(InstallThreadQueues, AFullFinishedQueueLosesTheJobAndTheWorkerGoesOn)
{
    Installer* blocker = Blocker();
    ASSERT_TRUE(Thread().Enqueue(blocker));
    ASSERT_TRUE(WaitUntil([&] { return BlockerStarted(); }));
    std::vector<Installer*> expected{blocker};
    for (size_t i = 0; i < InstallThread::JobQueueCapacity; ++i)
    {
        expected.push_back(Job("missing" + std::to_string(i) + ".exe"));
        ASSERT_TRUE(Thread().Enqueue(expected.back()));
    }
    Installer* lost = expected.back();
    expected.pop_back(); // blocker plus 31 fill the finished queue

    Release();
    // A job after `lost` that has run proves that `lost` met a full queue.
    Installer* marker = Job("marker.exe");
    ASSERT_TRUE(WaitUntil([&] { return lost->status == ProductStatus::UpdateNeeded; }));
    ASSERT_TRUE(Thread().Enqueue(marker));
    ASSERT_TRUE(WaitUntil([&] { return marker->status == ProductStatus::UpdateNeeded; }));

    std::vector<Installer*> finished = Finished(expected.size());
    std::this_thread::sleep_for(100ms);
    while (Installer* job = Thread().PopFinished())
        finished.push_back(job);
    if (finished.size() > expected.size() && finished.back() == marker)
        finished.pop_back(); // the marker met the queue once there was room again
    EXPECT_EQ(finished, expected);

    Installer* next = Recorder("next.exe");
    ASSERT_TRUE(Thread().Enqueue(next));
    EXPECT_EQ(Finished(1), std::vector<Installer*>{next});
    EXPECT_EQ(next->status, ProductStatus::InstallComplete);
}

using InstallThreadStop = InstallThreadTest;

TEST_F(InstallThreadStop, DestroyingTheSleepingWorkerRunsNoneOfTheQueuedJobs)
{
    // Once the marker is back the worker has found the queue empty and sleeps.
    Installer* marker = Job("marker.exe", "", ProductStatus::UpToDate);
    ASSERT_TRUE(Thread().Enqueue(marker));
    ASSERT_EQ(Finished(1), std::vector<Installer*>{marker});
    std::this_thread::sleep_for(150ms);

    std::vector<Installer*> queued;
    for (const char* name : {"one.exe", "two.exe", "three.exe"})
    {
        queued.push_back(Recorder(name));
        ASSERT_TRUE(Thread().Enqueue(queued.back()));
    }
    InstallThread::DestroyInstance();

    for (Installer* job : queued)
    {
        EXPECT_EQ(job->status, ProductStatus::InstallInProgress);
        EXPECT_FALSE(fs::exists(Record(job->installerPath.filename().string())));
    }
}

TEST_F(InstallThreadStop, DestroyingTheWorkerWaitsForTheRunningInstaller)
{
    const std::string running = dir / "installer.running";
    const std::string ended = dir / "installer.ended";
    Installer* job = Job("setup.exe", "touch '" + running + "'\nsleep 1\ntouch '" + ended + "'\n");
    Installer* queuedBehind = Recorder("behind.exe");
    ASSERT_TRUE(Thread().Enqueue(job));
    ASSERT_TRUE(Thread().Enqueue(queuedBehind));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(running); }));

    InstallThread::DestroyInstance();
    EXPECT_TRUE(fs::exists(ended));
    EXPECT_EQ(job->status, ProductStatus::InstallComplete);
    EXPECT_FALSE(job->running);
    EXPECT_EQ(queuedBehind->status, ProductStatus::InstallInProgress);
    EXPECT_FALSE(fs::exists(Record("behind.exe")));
}
} // namespace
