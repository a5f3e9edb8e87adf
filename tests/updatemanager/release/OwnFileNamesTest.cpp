// The names the updater keeps for its own files beside a download: a release
// named like one of them would be written into the updater's lock, record or
// confirm file.

#include "updatemanager/release/OwnFileNames.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

TEST(OwnFileNames, TheUpdatersNamesAreRefusedInAnyCaseAndWithTrailingDotsOthersAreNot)
{
    const struct
    {
        const char* name;
        bool own;
    } cases[] = {
        {"ABC.lock", true},
        {"setup.exe.partial", true},
        {"setup.exe.confirm", true},
        {".run-12345", true},
        {".RUN-7", true},
        {"SETUP.EXE.CONFIRM", true},
        {"ABC.Lock", true},
        {"ABC.lock.", true},
        {"ABC.lock . ", true},
        {"setup.partial.confirm", true},
        {"setup.exe", false},
        {"lock", false},
        {"partial", false},
        {"lockscreen.exe", false},
        {"setup.locks", false},
        {"setup.confirm.exe", false},
        {"setup.lock.zip", false},
        {"run-1", false},
        {".run", false},
        {"...", false},
        {".profile", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUpdaterOwnFileName(c.name), c.own) << c.name;
}

TEST(OwnFileNames, TheUpdatersOwnFilesAreNamedByTheRule)
{
    EXPECT_TRUE(IsUpdaterOwnFileName(std::string("ABC") + LockSuffix));
    EXPECT_TRUE(IsUpdaterOwnFileName(std::string("setup.exe") + PartialRecordSuffix));
    EXPECT_TRUE(IsUpdaterOwnFileName(std::string("setup.exe") + ConfirmSuffix));
    EXPECT_TRUE(IsUpdaterOwnFileName(std::string(RunFolderPrefix) + "1"));
}
} // namespace
} // namespace Quorvel::Testing
