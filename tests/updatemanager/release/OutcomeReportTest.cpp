// The outcome report document: written and read back alike; a document with
// anything else in it, or a member of another form, is refused.

#include "updatemanager/release/OutcomeReport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

OutcomeReport Sample()
{
    OutcomeReport report;
    report.sku = "ABC";
    report.type = "soft";
    report.channel = "beta";
    report.installationId = "0123456789abcdef0123456789abcdef";
    report.installedVersion = "2.0";
    report.offeredVersion = "2.1";
    report.outcome = "install-failed";
    report.bytesDownloaded = 48213504;
    report.resumed = true;
    report.durationSeconds = 41.25;
    report.platform = "windows";
    report.systemVersion = "10.0.19045";
    return report;
}

TEST(OutcomeReport, IsWrittenAsOneLineAndReadBack)
{
    const std::string text = FormatReport(Sample());
    EXPECT_EQ(text,
              "{\"sku\": \"ABC\", \"type\": \"soft\", \"channel\": \"beta\", \"installation_id\": "
              "\"0123456789abcdef0123456789abcdef\", \"installed_version\": \"2.0\", "
              "\"offered_version\": \"2.1\", \"outcome\": \"install-failed\", \"bytes_downloaded\": "
              "48213504, \"resumed\": true, \"duration_seconds\": 41.250, \"platform\": \"windows\", "
              "\"system_version\": \"10.0.19045\"}");
    std::string error;
    const auto read = ParseReport(text, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(FormatReport(*read), text);

    OutcomeReport stored = Sample();
    stored.received = 1798761599;
    const auto again = ParseReport(FormatReport(stored), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->received, 1798761599);
}

TEST(OutcomeReport, AnyOtherDocumentIsRefused)
{
    const std::string text = FormatReport(Sample());
    auto changed = [&](const std::string& from, const std::string& to) {
        std::string copy = text;
        return copy.replace(copy.find(from), from.size(), to);
    };
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", text.substr(0, 40)},
        {"a member more", changed("}", ", \"user\": \"alice\"}")},
        {"a member less", changed("\"resumed\": true, ", "")},
        {"a member twice", changed("\"resumed\": true, ", "\"resumed\": true, \"resumed\": true, ")},
        {"a nested member", changed("\"beta\"", "{\"a\": 1}")},
        {"an outcome that is none", changed("install-failed", "installed")},
        {"a short installation id", changed("0123456789abcdef0123", "0123")},
        {"a path for a SKU", changed("\"ABC\"", "\"C:/Users/alice\"")},
        {"a negative byte count", changed("48213504", "-1")},
        {"resumed as a word", changed("true", "\"yes\"")},
        {"a time that is none", changed("}", ", \"received\": \"yesterday\"}")},
        {"too large", changed("\"windows\"", "\"windows\"" + std::string(MaximumReportSize, ' '))},
    };
    for (const auto& refused : cases)
    {
        std::string error;
        EXPECT_FALSE(ParseReport(refused.text, error)) << refused.name;
        EXPECT_FALSE(error.empty()) << refused.name;
    }
}
} // namespace
} // namespace Quorvel::Testing
