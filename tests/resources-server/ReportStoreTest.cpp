// The report file's rotation: a full file moves aside, the oldest beyond the
// kept ones goes, and reading takes every file, the oldest first.
#include "resources-server/src/ReportStore.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
using Tools::ReportStore;

std::string Line(int number)
{
    UpdateManager::OutcomeReport report;
    report.sku = "ABC";
    report.type = "soft";
    report.installedVersion = "1.0";
    report.offeredVersion = "2." + std::to_string(number);
    report.outcome = "success";
    report.platform = "windows";
    return UpdateManager::FormatReport(report);
}

TEST(ReportStore, RotatesAFullFileAndKeepsTheNewestFiles)
{
    TempDir temp;
    const std::string file = temp / "reports.jsonl";
    const size_t lineSize = Line(10).size() + 1;
    // Three lines a file.
    ReportStore store(file, lineSize * 3);
    std::string error;
    ASSERT_TRUE(store.Open(error)) << error;
    const int written = 3 * (ReportStore::KeptFiles + 2) + 1;
    for (int number = 10; number < 10 + written; ++number)
        ASSERT_TRUE(store.Append(Line(number), error)) << error;

    const auto files = Tools::ReportFiles(file);
    ASSERT_EQ(files.size(), static_cast<size_t>(ReportStore::KeptFiles + 1));
    EXPECT_EQ(files.back().string(), file);
    EXPECT_EQ(SplitLines(ReadFile(file)), std::vector<std::string>{Line(10 + written - 1)});
    EXPECT_FALSE(boost::filesystem::exists(file + "." + std::to_string(ReportStore::KeptFiles + 1)));

    std::vector<std::string> versions;
    int64_t bad = 0;
    ASSERT_TRUE(Tools::ReadReports(
        file, [&](const UpdateManager::OutcomeReport& report) { versions.push_back(report.offeredVersion); },
        bad, error));
    EXPECT_EQ(bad, 0);
    // The oldest file went: what is left is the newest lines, in order.
    std::vector<std::string> expected;
    for (int number = 10 + written - 1 - 3 * ReportStore::KeptFiles; number < 10 + written; ++number)
        expected.push_back("2." + std::to_string(number));
    EXPECT_EQ(versions, expected);
}

TEST(ReportStore, ReadingCountsLinesThatAreNoReports)
{
    TempDir temp;
    const std::string file = temp / "reports.jsonl";
    WriteFile(file, Line(1) + "\nnot a report\n\n" + Line(2) + "\n{\"sku\": \"ABC\"}\n");
    int count = 0;
    int64_t bad = 0;
    std::string error;
    ASSERT_TRUE(Tools::ReadReports(file, [&](const UpdateManager::OutcomeReport&) { ++count; }, bad, error));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bad, 2);
    EXPECT_FALSE(Tools::ReadReports(temp / "none.jsonl", [](const UpdateManager::OutcomeReport&) {}, bad, error));
}
} // namespace
} // namespace Quorvel::Testing
