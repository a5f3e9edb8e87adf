#include "updater/CommandLine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <iterator>

using namespace Quorvel::Updater;
using namespace Quorvel::Testing;

namespace
{
struct ParseCase
{
    const char* name;
    std::vector<std::string> arguments;
    bool accepted;
    CommandLineOptions options;
    std::vector<std::string> relaunch;
};

class CommandLineParsing : public testing::TestWithParam<ParseCase>
{
};

TEST_P(CommandLineParsing, AcceptsOrRejectsAsTheStateMachineSays)
{
    const ParseCase& c = GetParam();
    const ParsedCommandLine parsed = ParseArguments(c.arguments);
    ASSERT_EQ(parsed.accepted, c.accepted);
    if (!c.accepted)
        return;
    EXPECT_EQ(parsed.options.sku, c.options.sku);
    EXPECT_EQ(parsed.options.server, c.options.server);
    EXPECT_EQ(parsed.options.affinity, c.options.affinity);
    EXPECT_EQ(parsed.relaunchArguments, c.relaunch);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CommandLineParsing,
    testing::Values(
        ParseCase{"NoArguments", {}, false, {}, {}},
        ParseCase{"SkuWithoutValue", {"--product-sku", "a", "--product-sku"}, false, {}, {}},
        ParseCase{"ServerWithoutValue", {"--product-sku", "a", "--server"}, false, {}, {}},
        ParseCase{"AffinityWithoutValue", {"--affinity"}, false, {}, {}},
        ParseCase{"EmptySku", {"--product-sku", ""}, false, {}, {}},
        ParseCase{"OptionTextAsSku", {"--product-sku", "--server"}, true, {"--server", "", ""}, {}},
        ParseCase{"LastSkuWins", {"--product-sku", "a", "--product-sku", "b"}, true, {"b", "", ""}, {}},
        ParseCase{"EmptyServerAccepted", {"--product-sku", "a", "--server", ""}, true, {"a", "", ""}, {}},
        ParseCase{"AllOptions",
                  {"--server", "h:1", "--affinity", "beta", "--product-sku", "P"},
                  true, {"P", "h:1", "beta"}, {}},
        ParseCase{"UnknownOptionIgnored", {"--verbose", "--product-sku", "X"}, true, {"X", "", ""}, {}},
        ParseCase{"OptionsAfterDoubleDashAreRelaunchArguments",
                  {"--product-sku", "X", "--", "/opt/p/p", "--server", "y"},
                  true, {"X", "", ""}, {"\"/opt/p/p\"", "\"--server\"", "\"y\""}},
        ParseCase{"LoneDoubleDash", {"--product-sku", "X", "--"}, true, {"X", "", ""}, {}},
        ParseCase{"DoubleDashBeforeSku", {"--", "--product-sku", "X"}, false, {}, {}},
        ParseCase{"QuotesAndBackslashesEscaped",
                  {"--product-sku", "X", "--", "\"/a b\"", "\"open", "", "x\"", "a\\", "a\\\"b"},
                  true, {"X", "", ""},
                  {"\"\\\"/a b\\\"\"", "\"\\\"open\"", "\"\"", "\"x\\\"\"", "\"a\\\\\"",
                   "\"a\\\\\\\"b\""}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Runs the relaunch probe, which parses its own command line, asks for the
// relaunch and is replaced by the product program.
struct ProbeRun
{
    int exitCode;
    std::string output;
};

ProbeRun RunProbe(const std::vector<std::string>& arguments)
{
    Poco::Pipe outputPipe;
    Poco::ProcessHandle handle = Poco::Process::launch(std::string(TEST_BIN_DIR) + "/relaunch_probe",
                                                       arguments, nullptr, &outputPipe, nullptr);
    Poco::PipeInputStream output(outputPipe);
    std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    return {handle.wait(), text};
}
} // namespace

TEST(Relaunch, ReplacesTheProcessAndPassesArgumentsWithoutAddedQuotes)
{
    TempDir dir;
    const std::string record = dir / "received.txt";
    const ProbeRun run = RunProbe({"--product-sku", "X", "--", std::string(TEST_BIN_DIR) + "/record_arguments",
                                   record, "two words", "--server", ""});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(record), "[" + record + "]\n[two words]\n[--server]\n[]\n");
}

TEST(Relaunch, ArgumentsWithQuotesAndTrailingBackslashesArriveAsGiven)
{
    TempDir dir;
    const std::string record = dir / "received \"1\".txt";
    const ProbeRun run = RunProbe({"--product-sku", "X", "--", std::string(TEST_BIN_DIR) + "/record_arguments",
                                   record, "a\\", "b", "say \"hi\"", "\"quoted\"", "C:\\Dir\\",
                                   "x\\\"y"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(record), "[" + record + "]\n[a\\]\n[b]\n[say \"hi\"]\n[\"quoted\"]\n[C:\\Dir\\]\n"
                                "[x\\\"y]\n");
}

TEST(Relaunch, TheProductGetsOnlyStandardInputOutputAndError)
{
    TempDir dir;
    const std::string record = dir / "fds.txt";
    const ProbeRun run =
        RunProbe({"--product-sku", "X", "--", std::string(TEST_BIN_DIR) + "/open_descriptors", record});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(record), "0\n1\n2\n");
}

TEST(Relaunch, AMissingExecutableEndsWithExitCodeOne)
{
    const ProbeRun run = RunProbe({"--product-sku", "X", "--", "/nonexistent/product", "a"});
    EXPECT_EQ(run.exitCode, 1);
}

TEST(Relaunch, NoRelaunchArgumentsReturnsNormally)
{
    const ProbeRun run = RunProbe({"--product-sku", "X", "--"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "returned\n");
}

TEST(Relaunch, ARejectedCommandLinePrintsUsageAndExitsWithOne)
{
    const ProbeRun run = RunProbe({"--product-sku"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "Usage: updater --product-sku SKU [--server URL] [--affinity AFFINITY] "
              "[-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
              "Example: updater --product-sku myproduct --affinity staging -- "
              "\"/Application/Quorvel/My Product.app\" myarg1 myarg2\n");
}
