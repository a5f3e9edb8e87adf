#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
struct SplitCase
{
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    const char* commandLine;
    std::vector<std::string> expected;
};

// The row's name, so that the case names listed and run are the same.
void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }

class WindowsCommandLineSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(WindowsCommandLineSplit, FollowsTheCRunTimeRules)
{
    EXPECT_EQ(Platform::SplitCommandLine(GetParam().commandLine), GetParam().expected)
        << "command line: " << GetParam().commandLine;
}

// Backslashes matter only in front of a quote, where each pair gives one. In a\\"b c" the two give
// one backslash and the quote opens, so the blank is kept: a\b c. In a\\\"b the pair gives one
// backslash and the third makes the quote a plain character: a\"b. Inside quotes, a doubled quote
// gives one quote.
INSTANTIATE_TEST_SUITE_P(
    ClassicCases, WindowsCommandLineSplit,
    testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"OnlyBlanksAndTabs", "   \t  ", {}},
        SplitCase{"BlanksAndTabsSeparate", "a b\tc", {"a", "b", "c"}},
        SplitCase{"RunsOfBlanksCountOnce", "  a   b  ", {"a", "b"}},
        SplitCase{"QuotesKeepBlanks", R"("a b" c)", {"a b", "c"}},
        SplitCase{"QuotedProgramPath", R"("/opt/My App/run" /VERYSILENT)", {"/opt/My App/run", "/VERYSILENT"}},
        SplitCase{"QuotesInsideAnArgument", R"(a"b c"d)", {"ab cd"}},
        SplitCase{"EmptyQuotedFirst", R"("" a)", {"", "a"}},
        SplitCase{"EmptyQuotedBetween", R"(a "" b)", {"a", "", "b"}},
        SplitCase{"EmptyQuotedAlone", R"("")", {""}},
        SplitCase{"BackslashesBeforeNoQuoteStay", R"(a\\b)", {R"(a\\b)"}},
        SplitCase{"BackslashEscapesAQuote", R"(a\"b)", {R"(a"b)"}},
        SplitCase{"EvenBackslashesBeforeAQuoteHalve", R"(a\\"b c")", {R"(a\b c)"}},
        SplitCase{"OddBackslashesBeforeAQuoteHalveAndEscapeIt", R"(a\\\"b)", {R"(a\"b)"}},
        SplitCase{"EvenBackslashesEndAQuotedArgument", R"("a\\" b)", {R"(a\)", "b"}},
        SplitCase{"DoubledQuoteInsideQuotes", R"("a""b")", {R"(a"b)"}},
        SplitCase{"UnterminatedQuote", R"("unterminated quote)", {"unterminated quote"}},
        SplitCase{"TrailingBackslash", R"(trailing\)", {R"(trailing\)"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Arguments that plain wrapping in quotes would change: the quoted text, split
// again, gives each back exactly, also beside others on one command line.
const std::vector<std::string> HardArguments{
    "", "plain", "two words", "a\\", "a\\ b", "a\\\\", "\"", "say \"hi\"", "a\\\"b",
    "\\\\server\\share\\", "C:\\Program Files\\", "\"quoted\"", "\"open", "close\"",
    "tab\there", "trail \\\\\\"};

TEST(CommandLineQuoting, EveryArgumentSplitsBackExactly)
{
    std::string commandLine;
    for (const std::string& argument : HardArguments)
    {
        const std::string quoted = Quorvel::Platform::QuoteCommandLineArgument(argument);
        EXPECT_EQ(Platform::SplitCommandLine(quoted), std::vector<std::string>{argument}) << quoted;
        commandLine += quoted + " ";
    }
    EXPECT_EQ(Platform::SplitCommandLine(commandLine), HardArguments) << commandLine;
}

TEST(ProcessArguments, DropsTheProgramPath)
{
    const std::vector<std::string> arguments = Quorvel::Platform::ProcessArguments();
    // The test runner may pass --gtest options, never its own path.
    for (const std::string& argument : arguments)
        EXPECT_EQ(argument.find("platform_tests"), std::string::npos) << argument;
}
} // namespace
} // namespace Quorvel::Testing
