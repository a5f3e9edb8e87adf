// The installer's runs as Windows has them: exit codes beyond a byte, .cmd
// files, and file names that cmd.exe reads in its own way.

#include "tests/updatemanager/InstallerFixture.h"

#include "tests/support/Scripts.h"

#include <gtest/gtest.h>

#include <string>

using Quorvel::Testing::ExitCase;
using Quorvel::Testing::InstallerFileName;
using Quorvel::Testing::InstallerOutcome;
using Quorvel::Testing::OutcomeCase;

namespace
{
// An exit code is a whole 32-bit number on Windows: 256 is no success.
INSTANTIATE_TEST_SUITE_P(Table, InstallerOutcome,
                         ::testing::Values(ExitCase("ExitTwoHundredFiftySix", 256),
                                           ExitCase("ExitMinusOne", -1)),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// Names a Windows file may have, among them characters that cmd.exe gives a
// meaning outside quotes, and a .cmd file.
INSTANTIATE_TEST_SUITE_P(Table, InstallerFileName,
                         ::testing::Values("two words.bat", "set up (1).bat", "setup&co.bat",
                                           "100% sure.bat", "a,b;c=d.bat",
                                           "x^y.bat", "caf\xe9.bat", "setup.cmd", "setup.BAT"));
} // namespace
