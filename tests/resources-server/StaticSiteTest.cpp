#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/StaticSiteFixture.h"

#include "updatemanager/src/HttpTransfer.h"

#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace Quorvel::Testing
{
namespace
{
class StaticSite : public StaticSiteFixture
{
protected:
    void SetUpServed() override
    {
        installer = SomeBytes(300000, 5);
        Publish("ABC", "1.4.2", "abc-setup.exe", installer);
        Publish("DEF", "2.0", "def-setup.exe", SomeBytes(1000, 6));
        Publish("ABC", "1.5.0.1", "abc-setup.exe", SomeBytes(2000, 7), {"--channel", "beta"});
    }

    // The single entry the updater's transfer reads from the answer.
    boost::property_tree::ptree Entry(const std::string& sku,
                                      const UpdateManager::FieldMap& fields = {})
    {
        boost::property_tree::ptree answer;
        EXPECT_TRUE(transfer.GetJson(AnswerUrl(sku), answer, fields));
        const auto& resources = answer.get_child("resources");
        EXPECT_EQ(resources.size(), 1u);
        return resources.front().second;
    }

    std::string Download(const std::string& url, int64_t offset)
    {
        std::ostringstream out;
        transfer.SetOffset(offset);
        transfer.Request(url, {});
        while (transfer.HasMore())
            transfer.ReadChunk(out);
        return out.str();
    }

    std::string installer;
    UpdateManager::HttpTransfer transfer;
};

TEST_F(StaticSite, TheUpdatersTransferReadsThePublishedAnswer)
{
    const auto entry = Entry("ABC");

    EXPECT_EQ(entry.get<std::string>("product_sku"), "ABC");
    EXPECT_EQ(entry.get<std::string>("version"), "1.4.2");
    EXPECT_EQ(entry.get<std::string>("permalink"),
              nginx->Url("/files/ABC/1.4.2/abc-setup.exe"));
    EXPECT_EQ(entry.get<int64_t>("size"), 300000);
    EXPECT_EQ(entry.get<std::string>("checksum"), Md5Of(installer));
}

TEST_F(StaticSite, ThePermalinkDownloadsWholeAndResumes)
{
    const std::string permalink = Entry("ABC").get<std::string>("permalink");

    EXPECT_EQ(Md5Of(Download(permalink, 0)), Md5Of(installer));
    EXPECT_EQ(transfer.Result(), UpdateManager::TransferResult::Complete);

    EXPECT_TRUE(Download(permalink, 123456) == installer.substr(123456));
    EXPECT_EQ(transfer.Result(), UpdateManager::TransferResult::Complete);

    // A partial file that is already whole: 416, which counts as complete.
    EXPECT_EQ(Download(permalink, static_cast<int64_t>(installer.size())), "");
    EXPECT_TRUE(transfer.IsOk());
    EXPECT_EQ(transfer.ContentLength(), 0);
}

TEST_F(StaticSite, TheAffinityFieldChoosesAChannelAndFallsBackToTheDefault)
{
    struct Case
    {
        std::string sku;
        std::string channel;  // "" sends no field
        std::string version;
    };
    const std::vector<Case> cases{
        {"ABC", "", "1.4.2"},  {"ABC", "beta", "1.5.0.1"}, {"DEF", "beta", "2.0"},
        {"ABC", "gamma", "1.4.2"}, {"ABC", "../beta", "1.4.2"},
    };
    for (const auto& testCase : cases)
    {
        UpdateManager::FieldMap fields;
        if (!testCase.channel.empty())
            fields[BuildSettings::AffinityField] = testCase.channel;
        EXPECT_EQ(Entry(testCase.sku, fields).get<std::string>("version"), testCase.version)
            << testCase.sku << " channel " << testCase.channel;
    }
    const auto beta = Entry("ABC", {{BuildSettings::AffinityField, "beta"}});
    EXPECT_EQ(Md5Of(Download(beta.get<std::string>("permalink"), 0)),
              beta.get<std::string>("checksum"));
}

TEST_F(StaticSite, TheBundledServerAnswersLikeNginxOnTheSameFolder)
{
    ServerProcess server(Folder());
    ASSERT_NE(server.Port(), 0);
    for (const std::string channel : {"", "beta"})
    {
        std::map<std::string, std::string> fields;
        if (!channel.empty())
            fields[BuildSettings::AffinityField] = channel;
        const std::string target =
            std::string("/api/resources/soft/ABC/") + BuildSettings::PlatformWord + "/latest";
        EXPECT_EQ(ParseJson(Fetch(server.Port(), target, fields).body),
                  ParseJson(Fetch(nginx->Port(), target, fields).body))
            << channel;
    }
    const std::string file = "/files/ABC/1.4.2/abc-setup.exe";
    for (const std::string range : {"bytes=10-99", "bytes=299990-", "bytes=-7"})
    {
        const Fetched ours = Fetch(server.Port(), file, {{"Range", range}});
        const Fetched theirs = Fetch(nginx->Port(), file, {{"Range", range}});
        EXPECT_EQ(ours.status, theirs.status) << range;
        EXPECT_EQ(ours.head.get("Content-Range"), theirs.head.get("Content-Range")) << range;
        EXPECT_TRUE(ours.body == theirs.body) << range;
    }
    const Fetched ours = Fetch(server.Port(), file, {{"Range", "bytes=300000-"}});
    const Fetched theirs = Fetch(nginx->Port(), file, {{"Range", "bytes=300000-"}});
    EXPECT_EQ(ours.status, 416);
    EXPECT_EQ(theirs.status, 416);
    EXPECT_EQ(ours.head.get("Content-Range"), theirs.head.get("Content-Range"));
}

// What caches and CDNs in front are told, and what is never served, the same
// from the repository's nginx configuration as from the bundled server.
TEST_F(StaticSite, NginxAndTheBundledServerSendTheSameCachingFieldsAndHideTheSameFiles)
{
    WriteFile(Folder() + "/files/ABC/1.4.2/.abc-setup.exe.tmp", "half a publish");
    Publish("ABC", "1.4.2", "abc-setup.exe", SomeBytes(500, 8), {"--replace"});
    ServerProcess server(Folder());
    ASSERT_NE(server.Port(), 0);
    const std::string answer =
        std::string("/api/resources/soft/ABC/") + BuildSettings::PlatformWord + "/latest";
    const std::string immutable = "public, max-age=31536000, immutable";
    struct Case
    {
        std::string target;
        int status;
        std::string cacheControl;  // "" for none
        std::string vary;
    };
    const std::vector<Case> cases{
        {answer, 200, "no-cache", BuildSettings::AffinityField},
        {"/files/ABC/1.4.2/abc-setup.exe", 200, immutable, ""},
        {"/files/ABC/1.4.2/r2/abc-setup.exe", 200, immutable, ""},
        {"/channels/beta/files/ABC/1.5.0.1/abc-setup.exe", 200, immutable, ""},
        {"/files/ABC/1.4.2/.abc-setup.exe.tmp", 404, "", ""},
    };
    for (const uint16_t port : {nginx->Port(), server.Port()})
        for (const auto& testCase : cases)
        {
            const std::string where = testCase.target + " on port " + std::to_string(port);
            const Fetched fetched = Fetch(port, testCase.target);
            EXPECT_EQ(fetched.status, testCase.status) << where;
            EXPECT_EQ(fetched.head.get("Cache-Control", ""), testCase.cacheControl) << where;
            EXPECT_EQ(fetched.head.get("Vary", ""), testCase.vary) << where;
            if (testCase.status == 200 && testCase.target != answer)
            {
                EXPECT_TRUE(fetched.head.has("ETag")) << where;
                EXPECT_TRUE(fetched.head.has("Last-Modified")) << where;
            }
        }
}
} // namespace
} // namespace Quorvel::Testing
