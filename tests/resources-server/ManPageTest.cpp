// The man page is written by hand; each command's --help comes from the
// program's command table. Every option of a command is in both.
#include "resources-server/src/CommandTable.h"

#include "tests/support/ManPage.h"
#include "tests/support/TempDir.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
TEST(ManPage, DescribesEveryOptionOfEveryCommandAndNoOther)
{
    const std::string page =
        ReadFile(std::string(TEST_SOURCE_DIR) + "/../docs/man/resources-server.1");
    for (const Quorvel::Tools::CommandSpec& command : Quorvel::Tools::Commands())
    {
        std::set<std::string> inHelp = OptionsInHelp(Quorvel::Tools::CommandHelp(command));
        ASSERT_GE(inHelp.size(), 2u) << command.name;
        // Every command takes --help; the page says so once, in its synopsis.
        inHelp.erase("--help");
        EXPECT_EQ(OptionsInManSection(page, boost::to_upper_copy(command.name)), inHelp)
            << command.name;
    }
}
} // namespace
} // namespace Quorvel::Testing
