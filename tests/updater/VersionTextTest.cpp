#include "updater/CommandLine.h"

#include "common/BuildSettings.h"

#include <gtest/gtest.h>

using namespace Quorvel::Updater;

namespace Quorvel::Testing
{
namespace
{
TEST(VersionText, NamesTheVersionAndWhatTheBuildCompiledIn)
{
    const std::string text = VersionText();
    EXPECT_EQ(text.rfind(std::string("updater ") + Quorvel::BuildSettings::Version + "\n", 0), 0u);
    EXPECT_NE(text.find(std::string("\ndefault server: ") + Quorvel::BuildSettings::DefaultServer +
                        "\n"),
              std::string::npos);
    EXPECT_NE(text.find(std::string("\nplatform word: ") + Quorvel::BuildSettings::PlatformWord),
              std::string::npos);
    const bool keys = Quorvel::BuildSettings::PublicKeys[0] != '\0';
    EXPECT_NE(text.find(keys ? "built in (releases must be signed)" : "none (releases are not verified)"),
              std::string::npos)
        << text;
    EXPECT_TRUE(ParseArguments({"--version"}).versionRequested);
}

TEST(IgnoredArgumentLine, SuggestsTheOptionAMisspeltOneMeant)
{
    EXPECT_EQ(IgnoredArgumentLine("--sever"),
              "updater: ignoring unknown argument '--sever' (did you mean --server?)");
    EXPECT_EQ(IgnoredArgumentLine("--verbose"), "updater: ignoring unknown argument '--verbose'");
    EXPECT_EQ(IgnoredArgumentLine("sever"), "updater: ignoring unknown argument 'sever'")
        << "a value is not an option";
}
} // namespace
} // namespace Quorvel::Testing
