// Folder tokens with the Linux build's folders, where the test can choose
// the profile folder's text (through HOME).

#include "updatemanager/src/scanner/VersionFinder.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>

using Quorvel::Testing::ScopedEnvironment;
using Quorvel::UpdateManager::ExpandPathPlaceholders;

TEST(ExpandPathPlaceholders, DoesNotScanInsertedText)
{
    ScopedEnvironment home("HOME", std::string("/home/<data>"));
    EXPECT_EQ(ExpandPathPlaceholders("<user>/<data>"), "/home/<data>//var/lib");
}
