// QUORVEL_LOG_FILE, as a user sets it: a folder that does not exist yet, a
// file appended to by several runs, a file that cannot be written, a folder
// and lines with names of any language.
#include "common/CLog.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <ctime>
#include <iostream>
#include <regex>
#include <sstream>

namespace Quorvel::Testing
{
namespace
{
// One run of a program: the logger made from the environment, one line, gone.
void RunOnce(const std::string& message)
{
    CLog::DestroyInstance();
    CLog::Instance()->Write("update_manager", LogError, message);
    CLog::DestroyInstance();
}

std::string UtcDate(std::time_t time)
{
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&time));
    return text;
}
} // namespace

TEST(LogFile, IsMadeInAMissingFolderAndEachRunStartsWithItsWallClockTime)
{
    TempDir temp;
    const std::string file = temp / "not/yet/update.log";
    ScopedEnvironment variable("QUORVEL_LOG_FILE", file);
    const std::time_t before = std::time(nullptr);
    RunOnce("first run");
    RunOnce("second run");
    const std::time_t after = std::time(nullptr);

    const std::vector<std::string> lines = SplitLines(ReadFile(file));
    ASSERT_EQ(lines.size(), 4u) << ReadFile(file);
    const std::regex start(R"(\[LOG\] 0      \| [0-9]+ *\| log             \| notice \| run started )"
                           R"((\d{4}-\d\d-\d\d)T\d\d:\d\d:\d\d\.\d{3}Z\r?)");
    for (size_t run = 0; run < 2; ++run)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[2 * run], match, start)) << lines[2 * run];
        EXPECT_TRUE(match[1] == UtcDate(before) || match[1] == UtcDate(after)) << match[1];
        EXPECT_NE(lines[2 * run + 1].find(run == 0 ? "first run" : "second run"),
                  std::string::npos);
    }
}

TEST(LogFile, ThatCannotBeWrittenIsNamedOnStandardError)
{
    TempDir temp;
    WriteFile(temp / "plain", "a file, not a folder");
    const std::string file = temp / "plain/update.log";
    ScopedEnvironment variable("QUORVEL_LOG_FILE", file);
    std::ostringstream errors;
    std::streambuf* const old = std::cerr.rdbuf(errors.rdbuf());
    RunOnce("lost");
    std::cerr.rdbuf(old);
    EXPECT_EQ(errors.str().rfind("QUORVEL_LOG_FILE: cannot append to " + file, 0), 0u)
        << errors.str();
    EXPECT_FALSE(boost::filesystem::exists(file));
}

// The log is UTF-8 whatever the system's code page: a folder and a line with
// Polish, Cyrillic and Chinese names reach the file as the same bytes.
TEST(LogFile, NamesOfAnyLanguageReachItAsUtf8)
{
    TempDir temp;
    const std::string names = "\xc5\x82ukasz \xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83\xd0\xb7"
                              "\xd0\xba\xd0\xb8 \xe4\xb8\x8b\xe8\xbd\xbd";
    const std::string file = temp / (names + "/update.log");
    ScopedEnvironment variable("QUORVEL_LOG_FILE", file);
    RunOnce("SKU " + names);
    EXPECT_NE(ReadFile(file).find("SKU " + names), std::string::npos) << ReadFile(file);
}
} // namespace Quorvel::Testing
