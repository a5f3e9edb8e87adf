#include "common/CLog.h"
#include "common/CTiming.h"
#include "common/LogCategories.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
TEST(CLogFormat, PadsTheFirstFourFieldsToTheirMinimumWidths)
{
    // The minimum widths are 6, 5, 15 and 6 characters, so 1523 gets two pad blanks before the
    // blank of the separator.
    EXPECT_EQ(CLog::FormatLine(1523, 4711, LogCategories::UpdateManager, LogError, "hello"),
              "[LOG] 1523   | 4711  | update_manager  | error  | hello\n");
    EXPECT_EQ(CLog::FormatLine(12, 7, LogCategories::Web, LogInfo, "x"),
              "[LOG] 12     | 7     | web             | info   | x\n");
}

TEST(CLogFormat, LongValuesAreNotCut)
{
    // Seven digits overflow the width of 6 and push the later columns right. An empty message
    // still leaves the blank after the last bar.
    EXPECT_EQ(CLog::FormatLine(1234567, 123456, "a_very_long_category", LogWarning, ""),
              "[LOG] 1234567 | 123456 | a_very_long_category | warning | \n");
}

TEST(CLogFormat, MultiLineMessagesKeepTheirContinuationMarkers)
{
    EXPECT_EQ(CLog::FormatLine(0, 1, LogCategories::Web, LogDebug, "first\n[LOG] ## second"),
              "[LOG] 0      | 1     | web             | debug  | first\n[LOG] ## second\n");
}

TEST(CLogLevels, NamesEveryLevel)
{
    const char* expected[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
    for (int level = 0; level <= 6; ++level)
        EXPECT_STREQ(CLog::LevelName(level), expected[level]);
}

TEST(CLogEnabling, OutputOffAnswersFalseAndRegistersNothing)
{
    CLog* log = CLog::Instance();
    // The instance outlives each test, so categories registered earlier must go before HasCategory
    // can prove anything.
    log->ResetLevels();
    for (int level = 0; level <= 6; ++level)
        EXPECT_FALSE(log->IsEnabled(LogCategories::UpdateManager, level));
    EXPECT_FALSE(log->HasCategory(LogCategories::UpdateManager));
}

TEST(CLogEnabling, NothingIsFormattedWhileOutputIsOff)
{
    int evaluated = 0;
    auto expensive = [&evaluated] {
        ++evaluated;
        return "text";
    };
    QUORVEL_LOG(LogCategories::Web, LogError, expensive());
    EXPECT_EQ(evaluated, 0);
}

TEST(CLogEnabling, NewCategoryGetsMinimumThree)
{
    LogCapture capture(CLog::DefaultMinimumLevel);
    CLog* log = CLog::Instance();
    // The refused query itself registers the category: notice is level 2, below the minimum of 3.
    EXPECT_FALSE(log->IsEnabled(LogCategories::Download, LogNotice));
    EXPECT_TRUE(log->HasCategory(LogCategories::Download));
    EXPECT_TRUE(log->IsEnabled(LogCategories::Download, LogWarning));
    EXPECT_TRUE(log->IsEnabled(LogCategories::Download, LogError));
}

TEST(CTimingLines, LogsOnlyForLevelsOneToThree)
{
    LogCapture capture;
    {
        Quorvel::CTiming none0("zero", 0, true);
        Quorvel::CTiming none4("four", 4, true);
        Quorvel::CTiming micros("Micro", 2, false);
    }
    const auto messages = capture.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Micro : ", 0), 0u);
    EXPECT_NE(messages[0].find(" micros"), std::string::npos);
    EXPECT_NE(capture.Lines()[0].find("| timing          | notice | "), std::string::npos);
}
} // namespace
} // namespace Quorvel::Testing
