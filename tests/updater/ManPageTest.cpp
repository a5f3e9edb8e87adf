// The man page is written by hand; --help is what the program does. Every
// option is in both, or one of them is out of date.
#include "updater/CommandLine.h"

#include "tests/support/ManPage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
TEST(ManPage, DescribesEveryOptionTheHelpListsAndNoOther)
{
    const std::string page = ReadFile(std::string(TEST_SOURCE_DIR) + "/../docs/man/updater.1");
    const std::set<std::string> inHelp = OptionsInHelp(Quorvel::Updater::HelpText());
    ASSERT_GE(inHelp.count("--product-sku"), 1u);
    EXPECT_EQ(OptionsInManSection(page, "OPTIONS"), inHelp);
}
} // namespace
} // namespace Quorvel::Testing
