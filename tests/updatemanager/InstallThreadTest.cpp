#include "updatemanager/src/InstallThread.h"
#include "updatemanager/src/Installer.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/Scripts.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;
using namespace std::chrono_literals;

namespace fs = boost::filesystem;

class InstallThreadTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so no worker is left that could touch jobs or the
    // folder. It also gives the next test a fresh instance. Tests that destroyed the instance
    // themselves come through here a second time.
    void TearDown() override { InstallThread::DestroyInstance(); }

    // Asks for the instance on each call; a reference kept across DestroyInstance would dangle.
    InstallThread& Thread() { return *InstallThread::Instance(); }

    // A job whose installer file (none written) is `name` in the test folder.
    Installer* Job(const std::string& name, ProductStatus status = ProductStatus::InstallInProgress)
    {
        // The unique_ptr keeps the Installer at one address when the vector grows, which the
        // pointers held by the worker and the tests depend on.
        jobs.push_back(std::make_unique<Installer>());
        Installer* job = jobs.back().get();
        job->installerPath = dir.Path() / name;
        // Both paths name the same file, so the helpers serve install and uninstall jobs alike and
        // the status decides how the file is run.
        job->uninstallerPath = job->installerPath;
        job->silent = true;
        job->status = status;
        return job;
    }

    // A job whose installer is `script`, named `name` with this system's
    // script extension.
    Installer* Job(const std::string& name, const Script& script,
                   ProductStatus status = ProductStatus::InstallInProgress)
    {
        // The extension goes in before the paths are set, so the script is written to the very
        // path the worker will run.
        Installer* job = Job(name + ScriptExtension(), status);
        script.WriteTo(job->installerPath.string());
        return job;
    }

    // A program that records its arguments in Record(name).
    Installer* Recorder(const std::string& name, int exitCode = 0,
                        ProductStatus status = ProductStatus::InstallInProgress)
    {
        // The record is named after the job without the script's extension: "setup" records in
        // setup.args on either system.
        return Job(name, Script().Record(Record(name)).Exit(exitCode), status);
    }

    std::string Record(const std::string& name) const { return dir / (name + ".args"); }

    // A program that runs until the test creates its release file.
    Installer* Blocker()
    {
        // Touching the started file comes first, so its presence tells the test that the worker
        // has taken this job and is busy with it.
        return Job("blocker", Script().Touch(started).WaitFor(release));
    }

    void Release() { WriteFile(release, ""); }
    bool BlockerStarted() const { return fs::exists(started); }

    // Pops `count` finished jobs in the order they come (fewer after a minute).
    std::vector<Installer*> Finished(size_t count)
    {
        // Popping is part of the polled condition because jobs arrive one at a time from the
        // worker thread. A poll drains whatever is there, so the result can hold more than `count`
        // jobs. On a time-out it is short, and the caller's comparison fails.
        std::vector<Installer*> finished;
        WaitUntil([&] {
            while (Installer* job = Thread().PopFinished())
                finished.push_back(job);
            return finished.size() >= count;
        });
        return finished;
    }

    // Declared before the two paths because they are built from it during initialisation, which
    // follows this order.
    TempDir dir;
    const std::string started = dir / "blocker.started";
    const std::string release = dir / "blocker.release";
    std::vector<std::unique_ptr<Installer>> jobs;
};

using InstallThreadJobs = InstallThreadTest;

TEST_F(InstallThreadJobs, RunsAnInstallJobAndHandsTheSameInstallerBack)
{
    // The capture has to exist before the instance is first used, or the worker's start line would
    // be missed.
    LogCapture log;
    Installer* job = Recorder("setup");
    job->arguments = "/NORESTART /LOG";
    ASSERT_TRUE(Thread().Enqueue(job));

    ASSERT_EQ(Finished(1), std::vector<Installer*>{job});
    EXPECT_EQ(job->status, ProductStatus::InstallComplete);
    EXPECT_FALSE(job->running);
    EXPECT_EQ(job->arguments, "");
    // RecordedRuns gives one string per run with its arguments joined by blanks; the silent switch
    // stands ahead of the job's own arguments.
    EXPECT_EQ(RecordedRuns(Record("setup")), std::vector<std::string>{"/VERYSILENT /NORESTART /LOG"});
    EXPECT_EQ(log.Count("Start install thread"), 1u);
    // An empty finished queue answers nullptr, which is also what ends the inner loop of Finished.
    EXPECT_EQ(Thread().PopFinished(), nullptr);
}

TEST_F(InstallThreadJobs, EveryOutcomeComesBackInQueueOrderAndAnUnreadableArchiveStopsNothing)
{
    Installer* succeeding = Recorder("good", 0);
    Installer* failing = Recorder("bad", 1);
    // No file is written for this one. It ends in UpdateNeeded, which keeps "nothing there to run"
    // apart from the Error of a run that failed.
    Installer* missing = Job("missing.exe");
    Installer* unreadable = Job("broken.zip");
    // The bytes begin like a zip entry but no archive follows, so the job fails while unpacking.
    // The job queued after it shows that the worker survived.
    WriteFile(unreadable->installerPath.string(), "PK\x03\x04 but nothing after it");
    Installer* after = Recorder("after", 0);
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
    Installer* succeeding = Recorder("uninstall0", 0, ProductStatus::UninstallInProgress);
    Installer* failing = Recorder("uninstall3", 3, ProductStatus::UninstallInProgress);
    // Without silent the switch is left out. The record then holds one empty string, meaning one
    // run without arguments, not zero runs.
    failing->silent = false;
    ASSERT_TRUE(Thread().Enqueue(succeeding));
    ASSERT_TRUE(Thread().Enqueue(failing));

    EXPECT_EQ(Finished(2), (std::vector<Installer*>{succeeding, failing}));
    EXPECT_EQ(succeeding->status, ProductStatus::UninstallComplete);
    EXPECT_EQ(RecordedRuns(Record("uninstall0")), std::vector<std::string>{"/VERYSILENT"});
    // A failed uninstall stays in progress, unlike a failed install, which goes to Error;
    // `running` is reset all the same.
    EXPECT_EQ(failing->status, ProductStatus::UninstallInProgress);
    EXPECT_EQ(RecordedRuns(Record("uninstall3")), std::vector<std::string>{""});
    EXPECT_FALSE(failing->running);
}

TEST_F(InstallThreadJobs, JobsInOtherStatusesRunNothingAndNullJobsAreSkipped)
{
    Installer* available = Recorder("available", 0, ProductStatus::InstallerAvailable);
    Installer* starting = Recorder("start", 0, ProductStatus::UninstallerStart);
    Installer* last = Recorder("last", 0);
    ASSERT_TRUE(Thread().Enqueue(available));
    // Enqueue accepts the null job, but it yields no finished entry: four calls, three jobs back.
    // A nullptr in the finished queue could not be told from an empty queue.
    ASSERT_TRUE(Thread().Enqueue(nullptr));
    ASSERT_TRUE(Thread().Enqueue(starting));
    ASSERT_TRUE(Thread().Enqueue(last));

    EXPECT_EQ(Finished(3), (std::vector<Installer*>{available, starting, last}));
    EXPECT_EQ(available->status, ProductStatus::InstallerAvailable);
    EXPECT_EQ(starting->status, ProductStatus::UninstallerStart);
    // The script creates its record when it runs, so a missing file shows that it was not started.
    EXPECT_FALSE(fs::exists(Record("available")));
    EXPECT_FALSE(fs::exists(Record("start")));
    EXPECT_EQ(last->status, ProductStatus::InstallComplete);
}

TEST_F(InstallThreadJobs, TwoJobsRunOneAfterTheOtherNeverAtOnce)
{
    const std::string log = dir / "runs.log";
    // Two runs at once would interleave their lines.
    auto script = [&](const std::string& name) {
        // The pause holds a run open long enough for an overlap to show; without it two parallel
        // runs might be over before their lines could mix.
        return Script().Append(log, "start " + name).Sleep(300ms).Append(log, "end " + name);
    };
    Installer* first = Job("first", script("first"));
    Installer* second = Job("second", script("second"));
    ASSERT_TRUE(Thread().Enqueue(first));
    ASSERT_TRUE(Thread().Enqueue(second));

    EXPECT_EQ(Finished(2), (std::vector<Installer*>{first, second}));
    EXPECT_EQ(WrittenLines(log),
              (std::vector<std::string>{"start first", "end first", "start second", "end second"}));
}

TEST_F(InstallThreadJobs, ANewInstanceAfterDestructionRunsJobsAgain)
{
    LogCapture log;
    Installer* before = Recorder("before");
    ASSERT_TRUE(Thread().Enqueue(before));
    // The job must be back before the instance goes, since destruction can leave queued jobs
    // unrun.
    ASSERT_EQ(Finished(1).size(), 1u);
    InstallThread::DestroyInstance();

    Installer* after = Recorder("after");
    ASSERT_TRUE(Thread().Enqueue(after));
    EXPECT_EQ(Finished(1), std::vector<Installer*>{after});
    EXPECT_EQ(after->status, ProductStatus::InstallComplete);
    EXPECT_EQ(log.Count("Start install thread"), 2u);
}

using InstallThreadQueues = InstallThreadTest;

TEST_F(InstallThreadQueues, ThirtyTwoJobsCanWaitAndTheThirtyThirdIsRefused)
{
    ASSERT_TRUE(Thread().Enqueue(Blocker()));
    // Until the blocker has started it may still take up a place in the job queue, and then the
    // last of the 32 jobs below would be refused.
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
    // Nothing is popped here, and the blocker plus 32 jobs are more than the finished queue holds,
    // so the test watches the status instead. Jobs run in queue order, so the earlier ones are
    // done once the last one is.
    EXPECT_TRUE(WaitUntil([&] { return waiting.back()->status == ProductStatus::UpdateNeeded; }));
    for (Installer* job : waiting)
        EXPECT_EQ(job->status, ProductStatus::UpdateNeeded);
    // A refused job stays as the caller left it, because the worker does not get to see it.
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
    // Queueing the marker after this wait keeps it behind `lost` and finds the job queue with room
    // again.
    ASSERT_TRUE(WaitUntil([&] { return lost->status == ProductStatus::UpdateNeeded; }));
    ASSERT_TRUE(Thread().Enqueue(marker));
    // The status of `lost` alone does not show that its push was tried. The marker having run
    // does, as the worker takes one job at a time.
    ASSERT_TRUE(WaitUntil([&] { return marker->status == ProductStatus::UpdateNeeded; }));

    std::vector<Installer*> finished = Finished(expected.size());
    // The marker's push may fall into the middle of the draining above, so a pause and a second
    // drain collect it, and would also reveal `lost` if it had been kept.
    std::this_thread::sleep_for(100ms);
    while (Installer* job = Thread().PopFinished())
        finished.push_back(job);
    // Timing decides whether the marker found room, so both results pass: 32 jobs without it, or
    // 33 with it at the end.
    if (finished.size() > expected.size() && finished.back() == marker)
        finished.pop_back(); // the marker met the queue once there was room again
    EXPECT_EQ(finished, expected);

    Installer* next = Recorder("next");
    ASSERT_TRUE(Thread().Enqueue(next));
    EXPECT_EQ(Finished(1), std::vector<Installer*>{next});
    EXPECT_EQ(next->status, ProductStatus::InstallComplete);
}

using InstallThreadStop = InstallThreadTest;

TEST_F(InstallThreadStop, DestroyingTheSleepingWorkerRunsNoneOfTheQueuedJobs)
{
    // Once the marker is back the worker has found the queue empty and sleeps.
    Installer* marker = Job("marker.exe", ProductStatus::UpToDate);
    ASSERT_TRUE(Thread().Enqueue(marker));
    ASSERT_EQ(Finished(1), std::vector<Installer*>{marker});
    // The marker can be popped a moment before the worker is back at its queue, so this gives it
    // time to get there.
    std::this_thread::sleep_for(150ms);

    std::vector<Installer*> queued;
    for (const char* name : {"one", "two", "three"})
    {
        queued.push_back(Recorder(name));
        ASSERT_TRUE(Thread().Enqueue(queued.back()));
    }
    // Has to follow the queueing directly: the test counts on the sleeping worker not having
    // picked up a job in between.
    InstallThread::DestroyInstance();

    for (Installer* job : queued)
    {
        EXPECT_EQ(job->status, ProductStatus::InstallInProgress);
        // stem() drops the script extension again, which leads from the installer's path back to
        // the name that Recorder used.
        EXPECT_FALSE(fs::exists(Record(job->installerPath.stem().string())));
    }
}

TEST_F(InstallThreadStop, DestroyingTheWorkerWaitsForTheRunningInstaller)
{
    const std::string running = dir / "installer.running";
    const std::string ended = dir / "installer.ended";
    Installer* job = Job("setup", Script().Touch(running).Sleep(1s).Touch(ended));
    Installer* queuedBehind = Recorder("behind");
    ASSERT_TRUE(Thread().Enqueue(job));
    ASSERT_TRUE(Thread().Enqueue(queuedBehind));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(running); }));

    InstallThread::DestroyInstance();
    EXPECT_TRUE(fs::exists(ended));
    EXPECT_EQ(job->status, ProductStatus::InstallComplete);
    EXPECT_FALSE(job->running);
    EXPECT_EQ(queuedBehind->status, ProductStatus::InstallInProgress);
    EXPECT_FALSE(fs::exists(Record("behind")));
}
} // namespace
} // namespace Quorvel::Testing
