// The signed statement's text form: what the publisher writes reads back the
// same, and every text that differs from the one form is refused, since the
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
    statement.version = "2.1.0.7";
    statement.size = 1234567;
    statement.sha256 = Sha;
    statement.expires = 1798761599; // 2026-12-31T23:59:59Z
    return statement;
}

const std::string ExampleText = "quorvel-release-statement-1\n"
                                "sku ABC\n"
                                "type soft\n"
                                "version 2.1.0.7\n"
                                "size 1234567\n"
                                "sha256 " + Sha + "\n"
                                "expires 2026-12-31T23:59:59Z\n";

// The example text with its first `from` replaced by `to`.
std::string Changed(const std::string& from, const std::string& to)
{
    std::string text = ExampleText;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(ReleaseStatement, IsWrittenInTheDocumentedFormAndReadBack)
{
    EXPECT_EQ(FormatStatement(Example()), ExampleText);
    const auto read = ParseStatement(ExampleText);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sku, "ABC");
    EXPECT_EQ(read->type, "soft");
    EXPECT_EQ(read->version, "2.1.0.7");
    EXPECT_EQ(read->size, 1234567);
    EXPECT_EQ(read->sha256, Sha);
    EXPECT_EQ(read->expires, 1798761599);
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
        {"another heading", Changed("statement-1", "statement-2")},
        {"lines swapped", Changed("sku ABC\ntype soft\n", "type soft\nsku ABC\n")},
        {"a line repeated", Changed("type soft\n", "type soft\ntype soft\n")},
        {"two spaces", Changed("sku ABC", "sku  ABC")},
        {"carriage return", Changed("sku ABC\n", "sku ABC\r\n")},
        {"empty SKU", Changed("sku ABC", "sku ")},
        {"blank in the version", Changed("2.1.0.7", "2.1 0.7")},
        {"leading zero in the size", Changed("size 1234567", "size 01234567")},
        {"negative size", Changed("size 1234567", "size -1")},
        {"upper-case SHA-256", Changed(Sha, std::string(64, 'A'))},
        {"short SHA-256", Changed(Sha, std::string(63, 'a'))},
        {"local time", Changed("23:59:59Z", "23:59:59+01:00")},
        {"no such day", Changed("2026-12-31", "2026-02-29")},
        {"no such hour", Changed("T23:59", "T24:59")},
    };
    for (const auto& refused : cases)
        EXPECT_FALSE(ParseStatement(refused.text)) << refused.name;
}

TEST(ReleaseStatement, UtcTimesAreWrittenAndReadOnTheGregorianCalendar)
{
    // 2100 is past the end of a 32-bit time_t, the 32-bit Windows build's.
    const struct
    {
        int64_t time;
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
        EXPECT_EQ(ParseUtcTime(known.text), std::optional<int64_t>(known.time)) << known.text;
    }
    EXPECT_FALSE(ParseUtcTime("2100-02-29T00:00:00Z")) << "2100 is not a leap year";
}
} // namespace
} // namespace Quorvel::Testing
