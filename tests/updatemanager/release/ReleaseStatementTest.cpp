// The signed statement's text forms: what the publisher writes reads back the
// same, and every text that differs from the forms is refused, since the
// client trusts only the exact bytes a signature covers.

#include "updatemanager/release/ReleaseStatement.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

const std::string Sha = std::string(64, 'a');

ReleaseStatement Example()
{
    ReleaseStatement statement;
    statement.sku = "ABC";
    statement.type = "soft";
    statement.channel = "beta";
    statement.platform = "windows";
    statement.fileName = "abc-setup.exe";
    statement.version = "2.1.0.7";
    statement.size = 1234567;
    statement.sha256 = Sha;
    statement.issued = 1798675200;  // 2026-12-31T00:00:00Z
    statement.expires = 1798761599; // 2026-12-31T23:59:59Z
    statement.keyId = "0123456789abcdef";
    return statement;
}

const std::string ExampleText = "quorvel-release-statement-2\n"
                                "sku ABC\n"
                                "type soft\n"
                                "channel beta\n"
                                "platform windows\n"
                                "file abc-setup.exe\n"
                                "version 2.1.0.7\n"
                                "size 1234567\n"
                                "sha256 " + Sha + "\n"
                                "issued 2026-12-31T00:00:00Z\n"
                                "expires 2026-12-31T23:59:59Z\n"
                                "key 0123456789abcdef\n";

const std::string FirstFormText = "quorvel-release-statement-1\n"
                                  "sku ABC\n"
                                  "type soft\n"
                                  "version 2.1.0.7\n"
                                  "size 1234567\n"
                                  "sha256 " + Sha + "\n"
                                  "expires 2026-12-31T23:59:59Z\n";

// The text with its first `from` replaced by `to`.
std::string Changed(const std::string& from, const std::string& to,
                    std::string text = ExampleText)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(ReleaseStatement, IsWrittenInTheDocumentedFormAndReadBack)
{
    EXPECT_EQ(FormatStatement(Example()), ExampleText);
    const auto read = ParseStatement(ExampleText);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format, 2);
    EXPECT_EQ(read->sku, "ABC");
    EXPECT_EQ(read->type, "soft");
    EXPECT_EQ(read->channel, "beta");
    EXPECT_EQ(read->platform, "windows");
    EXPECT_EQ(read->fileName, "abc-setup.exe");
    EXPECT_EQ(read->version, "2.1.0.7");
    EXPECT_EQ(read->size, 1234567);
    EXPECT_EQ(read->sha256, Sha);
    EXPECT_EQ(read->issued, 1798675200);
    EXPECT_EQ(read->expires, 1798761599);
    EXPECT_FALSE(read->downgrade);
    EXPECT_EQ(read->keyId, "0123456789abcdef");
}

TEST(ReleaseStatement, TheDefaultChannelAndADowngradeHaveTheirOwnLines)
{
    ReleaseStatement statement = Example();
    statement.channel = "";
    statement.downgrade = true;
    const std::string text =
        Changed("key ", "downgrade yes\nkey ", Changed("channel beta\n", "channel \n"));
    EXPECT_EQ(FormatStatement(statement), text);
    const auto read = ParseStatement(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->channel, "");
    EXPECT_TRUE(read->downgrade);
}

TEST(ReleaseStatement, TheFirstFormIsStillReadAndWritten)
{
    const auto read = ParseStatement(FirstFormText);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format, 1);
    EXPECT_EQ(read->version, "2.1.0.7");
    EXPECT_EQ(read->expires, 1798761599);
    EXPECT_EQ(read->channel, "");
    EXPECT_EQ(FormatStatement(*read), FirstFormText);
}

TEST(ReleaseStatement, AnyOtherTextIsRefused)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"no final line feed", ExampleText.substr(0, ExampleText.size() - 1)},
        {"text after the end", ExampleText + "x"},
        {"another heading", Changed("statement-2", "statement-3")},
        {"first heading over second lines", Changed("statement-2", "statement-1")},
        {"second heading over first lines", Changed("statement-1", "statement-2", FirstFormText)},
        {"lines swapped", Changed("sku ABC\ntype soft\n", "type soft\nsku ABC\n")},
        {"a line repeated", Changed("type soft\n", "type soft\ntype soft\n")},
        {"two spaces", Changed("sku ABC", "sku  ABC")},
        {"carriage return", Changed("sku ABC\n", "sku ABC\r\n")},
        {"empty SKU", Changed("sku ABC", "sku ")},
        {"channel without its space", Changed("channel beta\n", "channel\n")},
        {"blank in the channel", Changed("channel beta", "channel be ta")},
        {"no platform line", Changed("platform windows\n", "")},
        {"empty platform", Changed("platform windows", "platform ")},
        {"slash in the file name", Changed("file abc-setup.exe", "file ../abc-setup.exe")},
        {"empty file name", Changed("file abc-setup.exe", "file ")},
        {"blank in the version", Changed("2.1.0.7", "2.1 0.7")},
        {"leading zero in the size", Changed("size 1234567", "size 01234567")},
        {"negative size", Changed("size 1234567", "size -1")},
        {"upper-case SHA-256", Changed(Sha, std::string(64, 'A'))},
        {"short SHA-256", Changed(Sha, std::string(63, 'a'))},
        {"no issued line", Changed("issued 2026-12-31T00:00:00Z\n", "")},
        {"local time", Changed("23:59:59Z", "23:59:59+01:00")},
        {"no such day", Changed("2026-12-31T23", "2026-02-29T23")},
        {"no such hour", Changed("T23:59", "T24:59")},
        {"downgrade other than yes", Changed("key ", "downgrade no\nkey ")},
        {"downgrade after the key", ExampleText + "downgrade yes\n"},
        {"downgrade in a first form", Changed("expires 2026-12-31T23:59:59Z\n",
                                              "expires 2026-12-31T23:59:59Z\ndowngrade yes\n",
                                              FirstFormText)},
        {"short key id", Changed("key 0123456789abcdef", "key 0123456789abcde")},
        {"upper-case key id", Changed("key 0123456789abcdef", "key 0123456789ABCDEF")},
        {"no key line", Changed("key 0123456789abcdef\n", "")},
    };
    for (const auto& refused : cases)
        EXPECT_FALSE(ParseStatement(refused.text)) << refused.name;
}

TEST(ReleaseStatement, UtcTimesAreWrittenAndReadOnTheGregorianCalendar)
{
    const struct
    {
        std::time_t time;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1798761599, "2026-12-31T23:59:59Z"},
        {4107542400, "2100-03-01T00:00:00Z"},
    };
    for (const auto& known : cases)
    {
        EXPECT_EQ(FormatUtcTime(known.time), known.text);
        EXPECT_EQ(ParseUtcTime(known.text), std::optional<std::time_t>(known.time)) << known.text;
    }
    EXPECT_FALSE(ParseUtcTime("2100-02-29T00:00:00Z")) << "2100 is not a leap year";
}
} // namespace
} // namespace Quorvel::Testing
