// list, verify, withdraw and prune on folders made by the real publish, and
// verify on folders damaged as an upload, a hand edit or a bad disk would.
#include "tests/resources-server/support/ReleaseFixture.h"

#include <boost/algorithm/string/replace.hpp>

#include <functional>

namespace fs = boost::filesystem;

namespace Quorvel::Testing
{
namespace
{
class ReleaseManagement : public ReleaseFixture
{
protected:
    // Signed 1.0 and 1.1, unsigned 1.2, and 2.0 on channel beta.
    void PublishFour()
    {
        const ToolRun keys = RunTool({"keygen", "--out", temp / "keys"});
        ASSERT_EQ(keys.exitCode, 0) << keys.err;
        publicKey = keys.out.substr(0, 64);
        const std::vector<std::string> signing{"--sign-key", temp / "keys/release-signing.key"};
        MustPublish("ABC", "1.0", MakeInstaller("a-1.0.exe", 1000, 1), signing);
        MustPublish("ABC", "1.1", MakeInstaller("a-1.1.exe", 1100, 2), signing);
        answerOf11 = ReadFile(AnswerPath("ABC"));
        MustPublish("ABC", "1.2", MakeInstaller("a-1.2.exe", 1200, 3));
        MustPublish("ABC", "2.0", MakeInstaller("a-2.0.exe", 2000, 4), {"--channel", "beta"});
    }

    ToolRun Manage(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin() + 1, {"--folder", Folder()});
        return RunTool(arguments);
    }

    std::string publicKey;
    std::string answerOf11;
};

TEST_F(ReleaseManagement, ListShowsTheLiveReleaseOfEachSkuAndChannel)
{
    PublishFour();
    MustPublish("XYZ", "3.0", MakeInstaller("x.exe", 10, 5),
                {"--sign-key", temp / "keys/release-signing.key", "--expires",
                 "2031-12-31T23:59:59Z"});
    fs::remove(SitePath("files/ABC/1.2/a-1.2.exe"));
    const ToolRun run = Manage({"list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    const auto words = [](const std::string& line) {
        std::vector<std::string> found;
        std::istringstream in(line);
        for (std::string word; in >> word;)
            found.push_back(word);
        return found;
    };
    const std::string platform = std::string("soft/") + Quorvel::BuildSettings::PlatformWord;
    EXPECT_EQ(words(lines[1]), (std::vector<std::string>{"default", "ABC", "1.2", platform,
                                                         "1200", "unsigned", "-", "missing",
                                                         "100%"}));
    EXPECT_EQ(words(lines[2]), (std::vector<std::string>{"default", "XYZ", "3.0", platform, "10",
                                                         "signed", "2031-12-31T23:59:59Z",
                                                         "present", "100%"}));
    EXPECT_EQ(words(lines[3]), (std::vector<std::string>{"beta", "ABC", "2.0", platform, "2000",
                                                         "unsigned", "-", "present", "100%"}));
}

TEST_F(ReleaseManagement, VerifyPassesAPublishedFolderAndNamesEachDamage)
{
    PublishFour();
    const std::string keyOption = "--public-keys";
    {
        const ToolRun run = Manage({"verify"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "verified 2 answer(s) and 2 installer(s); signatures not checked (no "
                           "public keys)\n");
    }
    const std::string answer = AnswerPath("ABC");
    const std::string installer = SitePath("files/ABC/1.2/a-1.2.exe");
    const auto edit = [&](const std::string& from, const std::string& to) {
        std::string text = ReadFile(answer);
        boost::replace_all(text, from, to);
        WriteFile(answer, text);
    };
    struct Case
    {
        const char* name;
        std::function<void()> damage;
        std::vector<std::string> options;
        const char* says;
    };
    const std::vector<Case> cases{
        {"installer missing", [&] { fs::remove(installer); }, {}, "which is missing"},
        {"installer cut short", [&] { WriteFile(installer, "short"); }, {}, "says 1200 bytes"},
        {"installer changed", [&] { WriteFile(installer, SomeBytes(1200, 99)); }, {},
         "has an MD5 that is not that of"},
        {"answer not JSON", [&] { WriteFile(answer, "{\"resources\": ["); }, {}, "api/resources"},
        {"answer of another SKU", [&] { edit("\"product_sku\":\"ABC\"", "\"product_sku\":\"ABD\""); },
         {}, "names product ABD, not ABC"},
        {"link with no host", [&] { edit("http:\\/\\/", "http:\\/\\/https:\\/\\/"); }, {},
         "permalink"},
        {"link to a file outside the folder",
         [&] {
             WriteFile(temp / "elsewhere.exe", ReadFile(installer));
             fs::remove(installer);
             fs::create_symlink(temp / "elsewhere.exe", installer);
         },
         {}, "lies outside the folder"},
        {"unsigned with keys given", [] {}, {keyOption, std::string(64, '0')}, "is not signed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string before = ReadFile(answer);
        const std::string bytes = ReadFile(installer);
        c.damage();
        std::vector<std::string> arguments{"verify"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = Manage(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("do not upload this folder"), std::string::npos) << run.err;
        fs::remove(installer);
        WriteFile(installer, bytes);
        WriteFile(answer, before);
    }
}

TEST_F(ReleaseManagement, VerifyChecksSignaturesWithTheGivenKeys)
{
    PublishFour();
    ASSERT_EQ(Manage({"withdraw", "--sku", "ABC", "--version", "1.2"}).exitCode, 0);
    ASSERT_EQ(Manage({"withdraw", "--sku", "ABC", "--version", "2.0", "--channel", "beta"}).exitCode,
              0);
    const ToolRun good = Manage({"verify", "--public-keys", publicKey});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.out, "verified 1 answer(s) and 1 installer(s)\n");

    const ToolRun otherKey = Manage({"verify", "--public-keys", std::string(64, 'a')});
    EXPECT_EQ(otherKey.exitCode, 1);
    EXPECT_NE(otherKey.err.find("not valid for any of the public keys"), std::string::npos)
        << otherKey.err;
    const ToolRun noKey = Manage({"verify", "--public-keys", ""});
    EXPECT_EQ(noKey.exitCode, 0) << noKey.err;
    EXPECT_NE(noKey.out.find("signatures not checked"), std::string::npos) << noKey.out;

    std::string text = ReadFile(AnswerPath("ABC"));
    boost::replace_all(text, "version 1.1\\n", "version 1.9\\n");
    WriteFile(AnswerPath("ABC"), text);
    const ToolRun tampered = Manage({"verify", "--public-keys", publicKey});
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_NE(tampered.err.find("not valid for any of the public keys"), std::string::npos)
        << tampered.err;

    // A signed answer is bound to the channel it was published to.
    boost::replace_all(text, "version 1.9\\n", "version 1.1\\n");
    WriteFile(AnswerPath("ABC"), text);
    boost::filesystem::create_directories(boost::filesystem::path(AnswerPath("ABC", "beta")).parent_path());
    WriteFile(AnswerPath("ABC", "beta"), text);
    const ToolRun moved = Manage({"verify", "--public-keys", publicKey});
    EXPECT_EQ(moved.exitCode, 1);
    EXPECT_NE(moved.err.find("has a statement for another channel, platform or file name"),
              std::string::npos)
        << moved.err;
}

TEST_F(ReleaseManagement, WithdrawPutsThePreviousAnswerBackAndThenNone)
{
    PublishFour();
    const std::string live = ReadFile(AnswerPath("ABC"));
    const ToolRun notLive = Manage({"withdraw", "--sku", "ABC", "--version", "1.1"});
    EXPECT_EQ(notLive.exitCode, 1);
    EXPECT_NE(notLive.err.find("the live release of ABC is 1.2, not 1.1"), std::string::npos)
        << notLive.err;
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), live) << "a refusal changes nothing";

    const ToolRun first = Manage({"withdraw", "--sku", "ABC", "--version", "1.2"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "withdrew ABC 1.2; clients get 1.1 again\n");
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), answerOf11) << "the answer 1.1 had, byte for byte";
    EXPECT_TRUE(fs::exists(SitePath("files/ABC/1.2/a-1.2.exe"))) << "a client may be downloading";
    EXPECT_EQ(AnswerFileProblems({AnswerPath("ABC")}), "");

    ASSERT_EQ(Manage({"withdraw", "--sku", "ABC", "--version", "1.1"}).exitCode, 0);
    EXPECT_NE(ReadFile(AnswerPath("ABC")).find("\"version\":\"1.0\""), std::string::npos);
    ASSERT_EQ(Manage({"withdraw", "--sku", "ABC", "--version", "1.0"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(AnswerPath("ABC"))) << "nothing earlier: no answer";

    const ToolRun channel =
        Manage({"withdraw", "--sku", "ABC", "--version", "2.0", "--channel", "beta"});
    ASSERT_EQ(channel.exitCode, 0) << channel.err;
    EXPECT_FALSE(fs::exists(AnswerPath("ABC", "beta"))) << "beta falls back to the default";
}

TEST_F(ReleaseManagement, PruneRemovesOnlyUnlinkedInstallersBeyondTheNewest)
{
    PublishFour();
    ASSERT_EQ(Manage({"withdraw", "--sku", "ABC", "--version", "1.2"}).exitCode, 0);
    // Linked: 1.1 (default), 2.0 (beta). Unlinked, newest first: 1.2, 1.0.
    const ToolRun run = Manage({"prune", "--keep", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "removed files/ABC/1.0\npruned 1 version folder(s), 1000 bytes\n");
    for (const char* kept : {"files/ABC/1.1/a-1.1.exe", "files/ABC/1.2/a-1.2.exe",
                             "channels/beta/files/ABC/2.0/a-2.0.exe"})
        EXPECT_TRUE(fs::exists(SitePath(kept))) << kept;
    EXPECT_FALSE(fs::exists(SitePath("files/ABC/1.0")));
    EXPECT_EQ(Manage({"verify"}).exitCode, 0) << "a pruned folder still verifies";

    ASSERT_EQ(Manage({"prune", "--keep", "0"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(SitePath("files/ABC/1.2")));
    EXPECT_TRUE(fs::exists(SitePath("files/ABC/1.1/a-1.1.exe"))) << "linked files stay";

    WriteFile(AnswerPath("ABC"), "not an answer");
    const ToolRun unreadable = Manage({"prune", "--keep", "0"});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.err.find("fix it before pruning"), std::string::npos) << unreadable.err;
    EXPECT_TRUE(fs::exists(SitePath("files/ABC/1.1/a-1.1.exe")));
}
} // namespace
} // namespace Quorvel::Testing
