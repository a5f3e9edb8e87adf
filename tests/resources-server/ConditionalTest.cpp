#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/ReleaseFixture.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>

namespace Quorvel::Testing
{
namespace
{
const std::string Installer = "/files/ABC/1.0/setup.exe";
const std::string Answer =
    std::string("/api/resources/soft/ABC/") + BuildSettings::PlatformWord + "/latest";

using Fields = std::map<std::string, std::string>;

class Conditional : public ReleaseFixture
{
protected:
    void SetUp() override
    {
        WriteFile(temp / "setup.exe", SomeBytes(5000, 9));
        MustPublish("ABC", "1.0", temp / "setup.exe");
        server = std::make_unique<ServerProcess>(Folder());
        ASSERT_NE(server->Port(), 0) << "server did not start";
    }

    Fetched Get(const std::string& target, const Fields& fields = {},
                const std::string& method = "GET")
    {
        return Fetch(server->Port(), target, fields, method);
    }

    struct Case
    {
        const char* name;
        Fields fields;
        int status;
    };

    // Each case's status; a 304 or 412 has no body, and a 304 names the
    // same entity as the whole answer.
    void Expect(const std::string& target, const std::vector<Case>& cases)
    {
        const Fetched whole = Get(target);
        for (const auto& testCase : cases)
            for (const std::string method : {"GET", "HEAD"})
            {
                const Fetched got = Get(target, testCase.fields, method);
                EXPECT_EQ(got.status, testCase.status) << testCase.name << " " << method;
                if (got.status == 200)
                    continue;
                EXPECT_EQ(got.body, "") << testCase.name;
                if (got.status == 304)
                {
                    EXPECT_EQ(got.head.get("ETag", ""), whole.head.get("ETag")) << testCase.name;
                    EXPECT_EQ(got.head.get("Last-Modified", ""),
                              whole.head.get("Last-Modified", ""))
                        << testCase.name;
                    EXPECT_EQ(got.head.get("Cache-Control", ""), whole.head.get("Cache-Control"))
                        << testCase.name;
                }
            }
    }

    std::unique_ptr<ServerProcess> server;
};

std::string DayBefore(const std::string& httpDate)
{
    int zone = 0;
    const Poco::DateTime date = Poco::DateTimeParser::parse(httpDate, zone);
    return Poco::DateTimeFormatter::format(date.timestamp() - Poco::Timespan(1, 0, 0, 0, 0),
                                           Poco::DateTimeFormat::HTTP_FORMAT);
}

TEST_F(Conditional, AnInstallerIsSentOnlyWhenTheClientsConditionsHold)
{
    const Fetched whole = Get(Installer);
    ASSERT_EQ(whole.status, 200);
    const std::string tag = whole.head.get("ETag");
    const std::string modified = whole.head.get("Last-Modified");
    const std::string before = DayBefore(modified);
    Expect(Installer,
           {
               {"the same tag", {{"If-None-Match", tag}}, 304},
               {"the tag, weak", {{"If-None-Match", "W/" + tag}}, 304},
               {"the tag in a list", {{"If-None-Match", "\"other\", " + tag}}, 304},
               {"any tag", {{"If-None-Match", "*"}}, 304},
               {"another tag", {{"If-None-Match", "\"other\""}}, 200},
               {"not modified since", {{"If-Modified-Since", modified}}, 304},
               {"modified since", {{"If-Modified-Since", before}}, 200},
               {"a date that does not parse", {{"If-Modified-Since", "yesterday"}}, 200},
               {"a tag decides before a date",
                {{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200},
               {"a range of the same file", {{"If-None-Match", tag}, {"Range", "bytes=0-9"}}, 304},
               {"if it matches", {{"If-Match", tag}}, 200},
               {"if it matches any", {{"If-Match", "*"}}, 200},
               {"if it matches another", {{"If-Match", "\"other\""}}, 412},
               {"if it matches weakly", {{"If-Match", "W/" + tag}}, 412},
               {"unmodified since", {{"If-Unmodified-Since", modified}}, 200},
               {"modified meanwhile", {{"If-Unmodified-Since", before}}, 412},
               {"a match decides before a date",
                {{"If-Match", tag}, {"If-Unmodified-Since", before}}, 200},
           });
}

TEST_F(Conditional, AnAnswerIsRevalidatedByItsTagUntilAPublishChangesIt)
{
    const Fetched first = Get(Answer);
    ASSERT_EQ(first.status, 200);
    const std::string tag = first.head.get("ETag", "");
    ASSERT_FALSE(tag.empty()) << "an answer has no tag";
    Expect(Answer, {
                       {"the same tag", {{"If-None-Match", tag}}, 304},
                       {"another tag", {{"If-None-Match", "\"other\""}}, 200},
                       {"if it matches another", {{"If-Match", "\"other\""}}, 412},
                   });

    MustPublish("ABC", "1.1", temp / "setup.exe");
    const Fetched changed = Get(Answer, {{"If-None-Match", tag}});
    EXPECT_EQ(changed.status, 200);
    EXPECT_NE(changed.head.get("ETag", ""), tag);
}
} // namespace
} // namespace Quorvel::Testing
