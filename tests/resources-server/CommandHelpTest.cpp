// What a vendor types first: --version, --help of each command, and a typo.
#include "tests/resources-server/support/ToolProcess.h"

#include "common/BuildSettings.h"

namespace Quorvel::Testing
{
namespace
{
TEST(CommandHelp, EachCommandDescribesItsOptionsEvenWithoutItsRequiredOnes)
{
    for (const char* command : {"publish", "serve", "keygen"})
    {
        const ToolRun run = RunTool({command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
        EXPECT_EQ(run.out.rfind(std::string("Usage: resources-server ") + command, 0), 0u)
            << run.out;
        const bool namesItsFolder = run.out.find("  --folder DIR") != std::string::npos ||
                                    run.out.find("  --out DIR") != std::string::npos;
        EXPECT_TRUE(namesItsFolder) << command << ": " << run.out;
    }
    const ToolRun program = RunTool({"--help"});
    EXPECT_EQ(program.exitCode, 0);
    EXPECT_NE(program.out.find("resources-server COMMAND --help"), std::string::npos);
}

TEST(CommandHelp, VersionNamesTheBuildsSettings)
{
    const ToolRun run = RunTool({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("resources-server ") + Quorvel::BuildSettings::Version +
                           "\nplatform word: " + Quorvel::BuildSettings::PlatformWord +
                           "\ndefault server: " + Quorvel::BuildSettings::DefaultServer +
                           "\naffinity field: " + Quorvel::BuildSettings::AffinityField + "\n");
}

TEST(CommandHelp, AMisspeltOptionOrCommandIsRefusedWithASuggestion)
{
    const struct
    {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"serve", "--foldr", "x"},
         "unknown option --foldr (did you mean --folder?)\nTry 'resources-server serve --help'.\n"},
        {{"publish", "--sku", "A", "--base-ulr", "x"}, "(did you mean --base-url?)"},
        {{"pubilsh"}, "unknown sub-command 'pubilsh' (did you mean publish?)"},
        {{"serve", "--colour", "red"}, "unknown option --colour\n"},
    };
    for (const auto& c : cases)
    {
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments.front();
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}
} // namespace
} // namespace Quorvel::Testing
