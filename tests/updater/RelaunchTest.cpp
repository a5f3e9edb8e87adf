#include "platform/PathText.h"
#include "tests/support/TempDir.h"
#include "tests/updater/support/RelaunchProbe.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
const std::string Recorder = std::string(TEST_BIN_DIR) + "/record_arguments";

// The probe's arguments for relaunching the recorder, which writes its
// arguments to `record` first.
std::vector<std::string> RelaunchOfRecorder(const boost::filesystem::path& record,
                                            const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{"--product-sku", "X", "--", Recorder,
                                 Quorvel::Platform::Utf8PathText(record)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

TEST(Relaunch, ReplacesTheProcessAndPassesArgumentsWithoutAddedQuotes)
{
    TempDir dir;
    const boost::filesystem::path record = dir.Path() / "received.txt";
    const ProbeRun run = RunProbe(RelaunchOfRecorder(record, {"two words", "--server", ""}));
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = "[" + record.string() + "]\n[two words]\n[--server]\n[]\n";
    EXPECT_EQ(AwaitRecord(record.string(), expected), expected);
}

TEST(Relaunch, ArgumentsWithQuotesAndTrailingBackslashesArriveAsGiven)
{
    TempDir dir;
    const boost::filesystem::path record = dir.Path() / "received 1.txt";
    const ProbeRun run = RunProbe(RelaunchOfRecorder(
        record, {"file \"1\".txt", "a\\", "b", "say \"hi\"", "\"quoted\"", "C:\\Dir\\", "x\\\"y"}));
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = "[" + record.string() +
                                 "]\n[file \"1\".txt]\n[a\\]\n[b]\n[say \"hi\"]\n[\"quoted\"]\n"
                                 "[C:\\Dir\\]\n[x\\\"y]\n";
    EXPECT_EQ(AwaitRecord(record.string(), expected), expected);
}

// A product in a folder named in Polish, Cyrillic and Chinese (none of them
// in the ANSI code page of the Windows tests) gets arguments of any language.
TEST(Relaunch, AProductInAFolderOfAnyNameGetsArgumentsOfAnyLanguage)
{
    TempDir dir;
    const std::string names = "\xc5\x82ukasz \xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83\xd0\xb7"
                              "\xd0\xba\xd0\xb8 \xe4\xb8\x8b\xe8\xbd\xbd";
    const boost::filesystem::path folder = dir.Path() / names;
    boost::filesystem::create_directories(folder);
    const boost::filesystem::path product = folder / ("product" TEST_EXECUTABLE_SUFFIX);
    boost::filesystem::copy_file(Recorder + TEST_EXECUTABLE_SUFFIX, product);
    const boost::filesystem::path record = folder / (names + ".txt");
    const ProbeRun run = RunProbe({"--product-sku", "X", "--", product.string(), record.string(),
                                   names, "--from-test"});
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = "[" + record.string() + "]\n[" + names + "]\n[--from-test]\n";
    EXPECT_EQ(AwaitRecord(record.string(), expected), expected);
}

// A launcher that quotes the program's path itself, as a Windows command line
// would: the program is started without its outer quotes.
TEST(Relaunch, AProgramGivenInQuotesIsStartedWithoutThem)
{
    TempDir dir;
    const boost::filesystem::path record = dir.Path() / "received.txt";
    const ProbeRun run = RunProbe({"--product-sku", "X", "--", "\"" + Recorder + "\"",
                                   Quorvel::Platform::Utf8PathText(record), "a"});
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = "[" + record.string() + "]\n[a]\n";
    EXPECT_EQ(AwaitRecord(record.string(), expected), expected);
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

TEST(Relaunch, ARejectedCommandLinePrintsUsageAndExitsWithTheBadCommandLineCode)
{
    const ProbeRun run = RunProbe({"--product-sku"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output,
              "Usage: updater --product-sku SKU [--server URL] [--affinity AFFINITY] "
              "[-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
              "Example: updater --product-sku myproduct --affinity staging -- "
              "\"/Application/Quorvel/My Product.app\" myarg1 myarg2\n");
}
} // namespace
} // namespace Quorvel::Testing
