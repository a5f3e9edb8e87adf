// The answer schema in docs/ against hand-made answers: it must refuse each
// fault the updater would trip over, or the check of every published answer
// proves nothing.
#include "tests/support/AnswerSchema.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
const std::string Permalink = "\"permalink\": \"https://updates.example.com/files/ABC/2.1/a.exe\"";
const std::string Checksum = "\"checksum\": \"9e107d9d372bb6826bd81d3542a419d6\"";

// An answer of one entry made of the members given.
std::string Answer(const std::string& members)
{
    return "{\"resources\": [{" + members + "}]}";
}

// A member named again in `extra` replaces the first: JSON readers keep the last.
std::string Entry(const std::string& extra)
{
    return "\"product_sku\": \"ABC\", \"version\": \"2.1\", " + Permalink +
           ", \"resources_site_link\": \"\"" + extra;
}

TEST(AnswerSchema, AcceptsWhatTheUpdaterReads)
{
    const std::vector<std::string> answers{
        "{\"resources\": []}",
        Answer(Entry("")),
        Answer(Entry(", \"size\": 1234, " + Checksum)),
        Answer(Entry(", \"size\": \"1234\", \"product_id\": 12, \"name\": \"Abc\"")),
        Answer("\"product_sku\": \"ABC\", \"version\": \"2.1.0.7\", " + Permalink +
               ", \"links\": {\"product_page\": {\"href\": \"https://example.com/abc\"}}"),
        Answer(Entry(", \"platform_min_version\": \"6.1\", \"platform_max_version\": 10")),
        Answer(Entry(", \"vendor_note\": \"members the updater does not know are allowed\"")),
    };
    for (const auto& answer : answers)
        EXPECT_EQ(AnswerTextProblems(answer), "") << answer;
}

TEST(AnswerSchema, RefusesWhatTheUpdaterWouldSkipOrMisread)
{
    struct Case
    {
        const char* fault;
        std::string answer;
    };
    const std::vector<Case> cases{
        {"no resources member", "{\"entries\": []}"},
        {"resources not a list", "{\"resources\": \"ABC\"}"},
        {"no SKU", Answer("\"version\": \"2.1\", " + Permalink + ", \"resources_site_link\": \"\"")},
        {"no permalink", Answer("\"product_sku\": \"ABC\", \"version\": \"2.1\", "
                                "\"resources_site_link\": \"\"")},
        {"no version", Answer("\"product_sku\": \"ABC\", " + Permalink +
                              ", \"resources_site_link\": \"\"")},
        {"a version of one number", Answer(Entry(", \"version\": \"2\""))},
        {"a version with a word", Answer(Entry(", \"version\": \"2.1-beta\""))},
        {"a version part above 65535", Answer(Entry(", \"version\": \"2.65536\""))},
        {"a version of zeros", Answer(Entry(", \"version\": \"0.0\""))},
        {"a permalink that is no web address", Answer(Entry(", \"permalink\": \"ftp://x/a.exe\""))},
        {"a permalink with a scheme for its host",
         Answer(Entry(", \"permalink\": \"http://https://updates.example.com/a.exe\""))},
        {"a permalink without a host", Answer(Entry(", \"permalink\": \"https:///a.exe\""))},
        {"a size that is no number", Answer(Entry(", \"size\": \"12 kB\""))},
        {"a negative size", Answer(Entry(", \"size\": -5"))},
        {"a short checksum", Answer(Entry(", \"checksum\": \"9e107d9d\""))},
        {"a short SHA-256", Answer(Entry(", \"sha256\": \"9e107d9d\""))},
        {"an upper-case signature", Answer(Entry(", \"signature\": \"" + std::string(128, 'A') + "\""))},
        {"a statement of another form", Answer(Entry(", \"statement\": \"sku ABC\\n\""))},
        {"no product page anywhere",
         Answer("\"product_sku\": \"ABC\", \"version\": \"2.1\", " + Permalink)},
        {"an empty product page and no site link",
         Answer("\"product_sku\": \"ABC\", \"version\": \"2.1\", " + Permalink +
                ", \"links\": {\"product_page\": {\"href\": \"\"}}")},
        {"not JSON", "{\"resources\": ["},
    };
    for (const auto& testCase : cases)
        EXPECT_NE(AnswerTextProblems(testCase.answer), "") << testCase.fault;
}

TEST(AnswerSchema, TheFeedDocumentsExampleIsValid)
{
    const std::string feed = ReadFile(std::string(TEST_SOURCE_DIR) + "/../docs/feed.md");
    const size_t start = feed.find("```json\n");
    ASSERT_NE(start, std::string::npos) << "docs/feed.md shows no example answer";
    const size_t end = feed.find("\n```", start + 8);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(AnswerTextProblems(feed.substr(start + 8, end - start - 8)), "");
}
} // namespace
} // namespace Quorvel::Testing
