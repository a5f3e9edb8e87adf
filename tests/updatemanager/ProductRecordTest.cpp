#include "updatemanager/src/ProductRecord.h"

#include "common/CLog.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

TEST(ProductRecords, StartWithAnErrorStatusAndAnIdleDownloaderOfTheirOwn)
{
    ProductRecord first;
    ProductRecord second;
    EXPECT_FALSE(first.installer.initialized);
    EXPECT_EQ(first.installer.status, ProductStatus::Error);
    EXPECT_EQ(first.installer.progress, -1.0);
    EXPECT_EQ(first.installer.downloadedSize, 0);
    EXPECT_FALSE(first.installer.silent);
    EXPECT_FALSE(first.installer.running);
    EXPECT_TRUE(first.installer.installerPath.empty());
    EXPECT_TRUE(first.description.getResources);
    EXPECT_EQ(first.description.size, 0);
    ASSERT_NE(first.downloader, nullptr);
    EXPECT_EQ(first.downloader->State(), DownloadState::Idle);
    EXPECT_NE(first.downloader, second.downloader);
}

TEST(ProductRecordDump, WritesEveryFieldOnItsOwnLineAtDebugInTheUpdateManagerCategory)
{
    ProductRecord record;
    record.description.name = "Quorvel Studio";
    record.description.url = "https://downloads.example.invalid/studio/setup.exe";
    record.description.sku = "QS-100";
    record.description.type = "soft";
    record.description.localVersion = "0.0";
    record.description.latestVersion = "2.1.3";
    record.installer.installerPath = "/home/user/Downloads/setup.exe";
    record.installer.status = ProductStatus::InstallerAvailable;

    LogCapture log;
    LogProductData(record);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("| update_manager  | debug  | "), std::string::npos);
    EXPECT_EQ(log.Messages().at(0), "Data for Quorvel Studio:"
                                    "\n  URL:            https://downloads.example.invalid/studio/setup.exe"
                                    "\n  SKU:            QS-100"
                                    "\n  Type:           soft"
                                    "\n  Local version:  0.0"
                                    "\n  Latest Version: 2.1.3"
                                    "\n  Installer File: /home/user/Downloads/setup.exe"
                                    "\n  Status:         installer available");
}

TEST(ProductRecordDump, ARecordNeverFilledFromTheServerLeavesItsLinesEndingInBlanks)
{
    ProductRecord record;
    record.description.sku = "QS-100";
    record.description.type = "soft";
    record.description.localVersion = "not_installed";
    record.installer.status = ProductStatus::Unknown;

    LogCapture log;
    LogProductData(record);
    EXPECT_EQ(log.Messages().at(0), "Data for :"
                                    "\n  URL:            "
                                    "\n  SKU:            QS-100"
                                    "\n  Type:           soft"
                                    "\n  Local version:  not_installed"
                                    "\n  Latest Version: "
                                    "\n  Installer File: "
                                    "\n  Status:         unknown");
}

TEST(ProductRecordDump, IsNotWrittenAboveDebugLevel)
{
    ProductRecord record;
    LogCapture log(LogInfo);
    LogProductData(record);
    EXPECT_TRUE(log.Lines().empty());
}
} // namespace
} // namespace Quorvel::Testing
