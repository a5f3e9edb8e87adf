// Scanner cases that need POSIX names: a folder named with '<' and '>', and
// a file name too long for its existence to be tested.

#include "tests/updatemanager/support/ScannerFixture.h"

#include "tests/support/PeBuilder.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
// A token the entry has no value for, or a name its properties hold twice,
// stays in the path as written.
TEST_F(ScannerFile, LeavesUnknownAndDoubledProductPlaceholdersInRulePaths)
{
    for (const char* name : {"<missing>", "<twice>"})
        boost::filesystem::create_directories(folder.Path() / name);
    WriteFile(Dir("<missing>/b.exe"), PeBytes(1, 0, 0, 2));
    WriteFile(Dir("<twice>/c.exe"), PeBytes(1, 0, 0, 3));
    // Entry properties are put one by one, so only a macro's copied
    // properties can hold a name twice.
    ASSERT_TRUE(Load(R"({"macros": {"m": {"properties": {"twice": "one", "twice": "two"}}},
        "scanner": [
        {"sku": "B", "name": "n", "properties": {"other": "x"}, "rules": [{"file": "$DIR/<missing>/b.exe"}]},
        {"macro": "m", "sku": "C", "name": "n", "rules": [{"file": "$DIR/<twice>/c.exe"}]}
    ]})"));
    EXPECT_EQ(VersionOf("B"), "1.0.0.2");
    EXPECT_EQ(VersionOf("C"), "1.0.0.3");
}

// A failing existence test is not a missing file: no line, content kept.
TEST_F(ScannerFile, AFileWhoseExistenceCannotBeTestedKeepsTheEarlierProducts)
{
    ASSERT_TRUE(Load(R"({"scanner": [{"sku": "Keep", "name": "n"}]})"));
    log.Clear();
    EXPECT_FALSE(scanner.Load(Dir(std::string(300, 'n'))));
    EXPECT_TRUE(scanner.HasProduct({"Keep", "soft"}));
    EXPECT_TRUE(log.Messages().empty());
}
} // namespace
} // namespace Quorvel::Testing
