#include "updater/CommandLine.h"
#include "updater/ExitCodes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
using namespace Updater;

// The three values the original options carry.
struct ExpectedOptions
{
    std::string sku;
    std::string server;
    std::string affinity;
};

// One whole command line with its expected outcome. For a rejected line the options and relaunch
// list are left empty and are not compared.
struct ParseCase
{
    const char* name;
    std::vector<std::string> arguments;
    bool accepted;
    ExpectedOptions options;
    // Expected arguments after "--", each already wrapped in double quotes and escaped.
    std::vector<std::string> relaunch;
};

class CommandLineParsing : public testing::TestWithParam<ParseCase>
{
};

TEST_P(CommandLineParsing, AcceptsOrRejectsAsTheStateMachineSays)
{
    const ParseCase& c = GetParam();
    const ParsedCommandLine parsed = ParseArguments(c.arguments);
    // Asserted rather than expected, because the values below mean nothing if the verdict itself
    // is wrong.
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
        ParseCase{
            "LastSkuWins", {"--product-sku", "a", "--product-sku", "b"}, true, {"b", "", ""}, {}},
        ParseCase{
            "EmptyServerAccepted", {"--product-sku", "a", "--server", ""}, true, {"a", "", ""}, {}},
        ParseCase{"AllOptions",
                  {"--server", "h:1", "--affinity", "beta", "--product-sku", "P"},
                  true,
                  {"P", "h:1", "beta"},
                  {}},
        ParseCase{
            "UnknownOptionIgnored", {"--verbose", "--product-sku", "X"}, true, {"X", "", ""}, {}},
        ParseCase{"OptionsAfterDoubleDashAreRelaunchArguments",
                  {"--product-sku", "X", "--", "/opt/p/p", "--server", "y"},
                  true,
                  {"X", "", ""},
                  {"\"/opt/p/p\"", "\"--server\"", "\"y\""}},
        ParseCase{"LoneDoubleDash", {"--product-sku", "X", "--"}, true, {"X", "", ""}, {}},
        ParseCase{"DoubleDashBeforeSku", {"--", "--product-sku", "X"}, false, {}, {}},
        ParseCase{"QuotesAndBackslashesEscaped",
                  {"--product-sku", "X", "--", "\"/a b\"", "\"open", "", "x\"", "a\\", "a\\\"b"},
                  true,
                  {"X", "", ""},
                  {"\"\\\"/a b\\\"\"", "\"\\\"open\"", "\"\"", "\"x\\\"\"", "\"a\\\\\"",
                   "\"a\\\\\\\"b\""}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// One unattended option tried on its own. The name appears only in failure messages, so it may
// contain spaces, unlike those of ParseCase.
struct OptionCase
{
    const char* name;
    std::vector<std::string> arguments;
    bool accepted;
    std::string errorNames; // a word the refusal names; empty when accepted
};

TEST(CommandLineOptions, ValuesOfTheUnattendedOptionsAreCheckedAndKept)
{
    const ParsedCommandLine all = ParseArguments(
        {"--product-sku", "X", "--no-window", "--check", "--installed-version", "2.1.0",
         "--scanner", "/etc/products.json", "--installer-timeout", "90", "--", "p"});
    ASSERT_TRUE(all.accepted) << all.error;
    EXPECT_TRUE(all.options.noWindow);
    EXPECT_TRUE(all.options.check);
    EXPECT_EQ(all.options.installedVersion, "2.1.0");
    EXPECT_EQ(all.options.scannerPath, "/etc/products.json");
    EXPECT_EQ(all.options.installerTimeoutSeconds, 90);
    EXPECT_EQ(all.relaunchArguments, std::vector<std::string>{"\"p\""});
    EXPECT_TRUE(all.ignored.empty());

    const ParsedCommandLine plain = ParseArguments({"--product-sku", "X"});
    EXPECT_FALSE(plain.options.noWindow);
    EXPECT_FALSE(plain.options.check);
    EXPECT_EQ(plain.options.installerTimeoutSeconds, -1) << "the build's default";

    const std::vector<OptionCase> cases{
        {"version with words", {"--installed-version", "two"}, false, "--installed-version"},
        {"version with one number", {"--installed-version", "2"}, false, "--installed-version"},
        {"zero seconds", {"--installer-timeout", "0"}, false, "--installer-timeout"},
        {"negative seconds", {"--installer-timeout", "-5"}, false, "--installer-timeout"},
        {"fraction of seconds", {"--installer-timeout", "1.5"}, false, "--installer-timeout"},
        {"too many seconds", {"--installer-timeout", "99999999999"}, false, "--installer-timeout"},
        {"empty scanner path", {"--scanner", ""}, false, "--scanner"},
        {"timeout without value", {"--installer-timeout"}, false, "value"},
        {"one second", {"--installer-timeout", "1"}, true, ""},
        {"server with a scheme it does not know", {"--server", "htp://127.0.0.1:1"}, false,
         "--server"},
        {"server with a scheme where its host goes", {"--server", "http://https://h"}, false,
         "--server"},
        {"server port out of range", {"--server", "127.0.0.1:99999"}, false, "99999"},
        {"server with a password", {"--server", "http://u:secret@h:1"}, true, ""},
        {"https server with a path", {"--server", "https://h.example/updates"}, true, ""},
        {"host name with an underscore", {"--server", "build_host:8642"}, true, ""},
        // What --help names as the default: nothing installed, any release is newer.
        {"version of zeros", {"--installed-version", "0.0"}, true, ""},
        // The product's own three keep the last value; the updater's options
        // given twice are a typing error.
        {"version twice",
         {"--installed-version", "2.1", "--installed-version", "2.2"},
         false,
         "--installed-version given twice"},
        {"scanner twice", {"--scanner", "a", "--scanner", "b"}, false, "--scanner given twice"},
        {"timeout twice",
         {"--installer-timeout", "5", "--installer-timeout", "5"},
         false,
         "--installer-timeout given twice"},
    };
    for (const OptionCase& c : cases)
    {
        std::vector<std::string> arguments{"--product-sku", "X"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ParsedCommandLine parsed = ParseArguments(arguments);
        EXPECT_EQ(parsed.accepted, c.accepted) << c.name;
        if (!c.accepted)
        {
            EXPECT_NE(parsed.error.find(c.errorNames), std::string::npos)
                << c.name << ": " << parsed.error;
        }
    }
}

TEST(CommandLineOptions, UnknownArgumentsAreIgnoredButListedAndHelpNeedsNoSku)
{
    const ParsedCommandLine parsed =
        ParseArguments({"--sever", "h:1", "--product-sku", "A", "--verbose", "--", "--sever"});
    EXPECT_TRUE(parsed.accepted);
    EXPECT_EQ(parsed.ignored, (std::vector<std::string>{"--sever", "h:1", "--verbose"}));
    EXPECT_TRUE(parsed.options.server.empty());

    for (const char* help : {"--help", "-h"})
        EXPECT_TRUE(ParseArguments({"--check", help}).helpRequested) << help;
    EXPECT_FALSE(ParseArguments({"--product-sku", "--help"}).helpRequested)
        << "a value, not an option";
}

TEST(HelpText, NamesEveryOptionAndEveryExitCode)
{
    const std::string help = HelpText();
    // Options that take a value are searched for together with its placeholder, so renaming a
    // placeholder in the help text fails here too.
    for (const char* option : {"--product-sku SKU", "--server URL", "--affinity", "--no-window",
                               "--check", "--installed-version V", "--scanner FILE",
                               "--installer-timeout SECS", "--help", "-- RELAUNCH_ARG"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // The search includes the spacing, two blanks before the number and two after it, so a layout
    // change in the help text needs the same change here.
    for (ExitCode code : AllExitCodes())
        EXPECT_NE(help.find("  " + std::to_string(ToInt(code)) + "  " + ExitCodeMeaning(code)),
                  std::string::npos)
            << ToInt(code);
}

// The README's exit-code table and the help text's are one table.
TEST(HelpText, TheReadmeListsTheSameExitCodes)
{
    const std::string readme = ReadFile(std::string(TEST_SOURCE_DIR) + "/../README.md");
    for (ExitCode code : AllExitCodes())
    {
        const std::string row =
            "| " + std::to_string(ToInt(code)) + " | " + ExitCodeMeaning(code) + " |";
        EXPECT_NE(readme.find(row), std::string::npos) << row;
    }
}
} // namespace
} // namespace Quorvel::Testing
