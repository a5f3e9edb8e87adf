// Folder tokens with the Linux build's folders, where the test can choose
// the profile folder's text (through HOME).

#include "updatemanager/src/scanner/VersionFinder.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
TEST(ExpandPathPlaceholders, DoesNotScanInsertedText)
{
    ScopedEnvironment home("HOME", std::string("/home/<data>"));
    EXPECT_EQ(UpdateManager::ExpandPathPlaceholders("<user>/<data>"), "/home/<data>//var/lib");
}
} // namespace
} // namespace Quorvel::Testing
