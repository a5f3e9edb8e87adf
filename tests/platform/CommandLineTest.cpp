#include "platform/CommandLine.h"

#include <gtest/gtest.h>

using Quorvel::Platform::SplitCommandLine;

namespace
{
struct SplitCase
{
    const char* commandLine;
    std::vector<std::string> expected;
};

class WindowsCommandLineSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(WindowsCommandLineSplit, FollowsTheCRunTimeRules)
{
    EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().expected)
        << "command line: " << GetParam().commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    ClassicCases, WindowsCommandLineSplit,
    testing::Values(
        SplitCase{"", {}},
        SplitCase{"   \t  ", {}},
        SplitCase{"a b\tc", {"a", "b", "c"}},
        SplitCase{"  a   b  ", {"a", "b"}},
        SplitCase{R"("a b" c)", {"a b", "c"}},
        SplitCase{R"("/opt/My App/run" /VERYSILENT)", {"/opt/My App/run", "/VERYSILENT"}},
        SplitCase{R"(a"b c"d)", {"ab cd"}},
        SplitCase{R"("" a)", {"", "a"}},
        SplitCase{R"(a "" b)", {"a", "", "b"}},
        SplitCase{R"("")", {""}},
        SplitCase{R"(a\\b)", {R"(a\\b)"}},
        SplitCase{R"(a\"b)", {R"(a"b)"}},
        SplitCase{R"(a\\"b c")", {R"(a\b c)"}},
        SplitCase{R"(a\\\"b)", {R"(a\"b)"}},
        SplitCase{R"("a\\" b)", {R"(a\)", "b"}},
        SplitCase{R"("a""b")", {R"(a"b)"}},
        SplitCase{R"("unterminated quote)", {"unterminated quote"}},
        SplitCase{R"(trailing\)", {R"(trailing\)"}}));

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
        EXPECT_EQ(SplitCommandLine(quoted), std::vector<std::string>{argument}) << quoted;
        commandLine += quoted + " ";
    }
    EXPECT_EQ(SplitCommandLine(commandLine), HardArguments) << commandLine;
}
} // namespace

TEST(ProcessArguments, DropsTheProgramPath)
{
    const std::vector<std::string> arguments = Quorvel::Platform::ProcessArguments();
    // The test runner may pass --gtest options, never its own path.
    for (const std::string& argument : arguments)
        EXPECT_EQ(argument.find("platform_tests"), std::string::npos) << argument;
}
