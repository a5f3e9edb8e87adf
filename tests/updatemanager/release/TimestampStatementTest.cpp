// The timestamp's text form: written and read back alike, anything else
// refused, as for the release statement.

#include "updatemanager/release/TimestampStatement.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

const std::string Release = std::string(64, 'b');
const std::string Text = "quorvel-timestamp-1\n"
                         "release " + Release + "\n"
                         "issued 2026-12-31T00:00:00Z\n"
                         "expires 2026-12-31T23:59:59Z\n"
                         "key 0123456789abcdef\n";

TEST(TimestampStatement, IsWrittenInTheDocumentedFormAndReadBack)
{
    TimestampStatement timestamp;
    timestamp.release = Release;
    timestamp.issued = 1798675200;
    timestamp.expires = 1798761599;
    timestamp.keyId = "0123456789abcdef";
    EXPECT_EQ(FormatTimestamp(timestamp), Text);
    const auto read = ParseTimestamp(Text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->release, Release);
    EXPECT_EQ(read->issued, 1798675200);
    EXPECT_EQ(read->expires, 1798761599);
    EXPECT_EQ(read->keyId, "0123456789abcdef");
}

TEST(TimestampStatement, AnyOtherTextIsRefused)
{
    auto changed = [](const std::string& from, const std::string& to) {
        std::string text = Text;
        return text.replace(text.find(from), from.size(), to);
    };
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"no final line feed", Text.substr(0, Text.size() - 1)},
        {"another heading", changed("timestamp-1", "timestamp-2")},
        {"a release statement's heading", changed("timestamp-1", "release-statement-2")},
        {"short release digest", changed(Release, std::string(63, 'b'))},
        {"lines swapped", changed("issued 2026-12-31T00:00:00Z\nexpires 2026-12-31T23:59:59Z\n",
                                  "expires 2026-12-31T23:59:59Z\nissued 2026-12-31T00:00:00Z\n")},
        {"no such time", changed("T00:00:00Z", "T00:60:00Z")},
        {"no key", changed("key 0123456789abcdef\n", "")},
        {"text after the end", Text + "\n"},
    };
    for (const auto& refused : cases)
        EXPECT_FALSE(ParseTimestamp(refused.text)) << refused.name;
}
} // namespace
} // namespace Quorvel::Testing
