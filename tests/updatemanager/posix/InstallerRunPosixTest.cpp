// The installer's runs as POSIX has them: execute permission, signals, and
// file names that hold quotes and backslashes.

#include "tests/updatemanager/support/InstallerFixture.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Scripts.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

// In the script, $$ is the shell's own process id, so it kills itself and leaves no exit code.
// Such an end has to count as a failed run.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallerOutcome,
    ::testing::Values(OutcomeCase{"KilledBySignal", ScriptNamed("setup"),
                                  [](const std::string& path) { WriteScript(path, "kill -9 $$\n"); },
                                  false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// A quote or a backslash may end up in a POSIX file name.
INSTANTIATE_TEST_SUITE_P(Table, InstallerFileName,
                         ::testing::Values("setup\\", "set\"up", "setup\"", "a\\\"b",
                                           "two words\\\\", "x\\\\\"y z"));

TEST_F(InstallerRun, ADownloadedInstallerWithoutExecutePermissionIsMadeExecutableAndRun)
{
    const std::string program = dir / "setup.exe";
    WriteFile(program, Script().Record(record).Text());
    // Mode 0640: readable by the group but executable by no one, so the run can only succeed if
    // the permission is added first.
    fs::permissions(program, fs::owner_read | fs::owner_write | fs::group_read);
    EXPECT_TRUE(installer.RunInstaller(program, true));
    EXPECT_TRUE(Ran());
    const fs::perms permissions = fs::status(program).permissions();
    EXPECT_EQ(permissions & fs::owner_exe, fs::owner_exe);
    // Only the owner gains the execute bit, so 0640 may become 0740 but not 0750, although the
    // group can read the file.
    EXPECT_EQ(permissions & (fs::group_exe | fs::others_exe), fs::no_perms);
}

// The signal that ended the installer is logged, the one that ended a
// hanging installer too.
TEST_F(InstallerJob, TheSignalThatEndedTheInstallerIsLogged)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::chrono::seconds timeout;
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases{
        {"signal", "kill -KILL $$\n", std::chrono::seconds(30), {"ended by signal 9"}},
        {"hangs", "sleep 600\n", std::chrono::seconds(1),
         {"still running after 1 s: its process group was ended", "ended by signal 15"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrepareJob();
        installer.timeout = c.timeout;
        const std::string program = dir / "setup.exe";
        WriteScript(program, c.body);
        LogCapture log;
        Run(program);
        EXPECT_EQ(installer.status, ProductStatus::Error);
        EXPECT_FALSE(installer.running);
        for (const std::string& text : c.logged)
            EXPECT_TRUE(log.Contains("Installer " + program + " " + text)) << text;
    }
}
// An MSI package needs Windows Installer, which this system lacks: it is
// not run as a program, whatever its content, and the log says why.
TEST_F(InstallerJob, AnMsiPackageIsNotRunWithoutAnInstallerOfPackages)
{
    for (const char* name : {"setup.msi", "setup.bin"})
    {
        SCOPED_TRACE(name);
        PrepareJob();
        const std::string package = Recorder(name, 0);
        if (std::string(name) == "setup.bin")
            WriteFile(package + ".confirm", "{\"extension\": \".msi\"}");
        LogCapture log;
        Run(package);
        EXPECT_EQ(installer.status, ProductStatus::Error);
        EXPECT_FALSE(Ran());
        EXPECT_TRUE(log.Contains("Package " + package +
                                 " not run: this system has no installer of MSI packages"));
        EXPECT_TRUE(fs::exists(package)) << "the package is kept for another try";
    }
}

// With publishers to check and no verifier of signatures, nothing runs: the
// check fails closed, and the file goes as one with a bad checksum does.
TEST_F(InstallerJob, WithPublishersToCheckAndNoVerifierNothingRuns)
{
    installer.allowedPublishers = {"Quorvel Test Publisher"};
    const std::string program = Recorder("setup.exe", 0);
    LogCapture log;
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::Error);
    EXPECT_FALSE(Ran());
    EXPECT_FALSE(fs::exists(program));
    EXPECT_TRUE(log.Contains(program + " is not run: the system does not trust its code signature"));
}

TEST_F(InstallerJob, AnInstallerPathThatCannotBeCheckedLeavesTheJobInProgress)
{
    const fs::path loop = dir.Path() / "setup.exe";
    fs::create_symlink(loop, loop);
    LogCapture log;
    Run(loop.string());
    EXPECT_EQ(installer.status, ProductStatus::InstallInProgress);
    EXPECT_FALSE(installer.running);
    EXPECT_TRUE(log.Contains("Failed to run installer: "));
}

// The archive extension is matched with its case: ".ZIP" is not unpacked but started, which Ran()
// confirms.
TEST_F(InstallerJob, AnUpperCaseZipExtensionIsRunAsAProgram)
{
    Run(Recorder("setup.ZIP", 0));
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_TRUE(Ran());
}

TEST_F(InstallerJob, AZipNamedInstallerRecordedAsExeIsRunAsAProgram)
{
    const std::string program = Recorder("package.zip", 0);
    WriteFile(program + ".confirm", "{\"extension\": \".exe\"}");
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT"}));
}
} // namespace
} // namespace Quorvel::Testing
