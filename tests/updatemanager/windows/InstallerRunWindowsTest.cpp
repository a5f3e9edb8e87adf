// The installer's runs as Windows has them: exit codes beyond a byte, .cmd
// files, and file names that cmd.exe reads in its own way.

#include "tests/updatemanager/support/InstallerFixture.h"

#include "platform/PathText.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Scripts.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

// A real program at `path` (a batch file must be named .bat or .cmd to run)
// that records its arguments as the batch files do, in `record`.
std::string RecordingProgram(const std::string& path)
{
    fs::copy_file(fs::path(TEST_BIN_DIR) / "record_installer.exe", path);
    return path;
}

// An exit code is a whole 32-bit number on Windows: 256 is no success.
INSTANTIATE_TEST_SUITE_P(Table, InstallerOutcome,
                         ::testing::Values(ExitCase("ExitTwoHundredFiftySix", 256),
                                           ExitCase("ExitMinusOne", -1)),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// Names a Windows file may have, among them characters that cmd.exe gives a
// meaning outside quotes, a variable it would expand even inside them, names
// outside the ANSI code page, and a .cmd file.
INSTANTIATE_TEST_SUITE_P(Table, InstallerFileName,
                         ::testing::Values("two words.bat", "set up (1).bat", "setup&co.bat",
                                           "100% sure.bat", "a,b;c=d.bat",
                                           "x^y.bat", "caf\xc3\xa9.bat", "\xc5\x82ukasz.bat",
                                           "\xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83"
                                           "\xd0\xb7\xd0\xba\xd0\xb8.bat",
                                           "\xe4\xb8\x8b\xe8\xbd\xbd.bat", "setup.cmd", "setup.BAT",
                                           "50%PATH%.bat"));

TEST_F(InstallerJob, AnUpperCaseZipExtensionIsRunAsAProgram)
{
    const ScopedEnvironment recording("QUORVEL_TEST_RECORD", Quorvel::Platform::Utf8PathText(record));
    Run(RecordingProgram(dir / "setup.ZIP"));
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_TRUE(Ran());
}

TEST_F(InstallerJob, AZipNamedInstallerRecordedAsExeIsRunAsAProgram)
{
    const ScopedEnvironment recording("QUORVEL_TEST_RECORD", Quorvel::Platform::Utf8PathText(record));
    const std::string program = RecordingProgram(dir / "package.zip");
    WriteFile(program + ".confirm", "{\"extension\": \".exe\"}");
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT"}));
}
} // namespace
} // namespace Quorvel::Testing
