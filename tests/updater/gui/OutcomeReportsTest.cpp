// Outcome reports of real updater runs: the test build of the updater, told a
// report address by the environment, updates from the real resources-server,
// whose serve --reports takes the reports; the updater users get (built
// without an address) sends none.
#include "tests/updater/gui/support/ProcessSupport.h"

#include "common/BuildSettings.h"
#include "updatemanager/release/OutcomeReport.h"

#include "tests/resources-server/support/ToolProcess.h"
#include "tests/support/AnswerSchema.h"
#include "tests/support/TempDir.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>

namespace Quorvel::Testing
{
namespace
{
const std::string ReportingUpdater = std::string(TEST_BIN_DIR) + "/updater_test_keys";
const std::string PlainUpdater = std::string(TEST_BIN_DIR) + "/updater";
const std::string Recorder = std::string(TEST_BIN_DIR) + "/record_arguments";
const std::string Sku = "QVREP";
constexpr int UpdateTimeoutMs = 90000;
constexpr int InstallFailed = 7;

class OutcomeReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
        boost::filesystem::create_directories(home);
        boost::filesystem::create_directories(site);
        server = std::make_unique<ServerProcess>(site, std::vector<std::string>{"--reports", reports});
        ASSERT_NE(server->Port(), 0) << "server did not start";
    }
    void TearDown() override
    {
        if (HasFailure() && updater != nullptr)
            std::cout << "updater errors:\n" << updater->Errors() << "\nlog:\n"
                      << ReadFile(temp / "updater.log") << std::endl;
    }

    // Publishes `version`, linked to the server, with an installer that
    // installs the product, or fails with exit code 3.
    void Publish(const std::string& version, bool installs, const std::vector<std::string>& extra = {})
    {
        const std::string installer = temp / ("setup-" + version + ".sh");
        WriteScript(installer, installs ? "mkdir -p '" + productFolder + "'\ncp '" + Recorder +
                                              "' '" + Product() + "'\n"
                                        : "exit 3\n");
        std::vector<std::string> arguments{"publish", "--folder", site, "--sku", Sku, "--version",
                                           version, "--installer", installer, "--base-url", server->BaseUrl()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ToolRun run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        installerSizes[version] = static_cast<int64_t>(boost::filesystem::file_size(installer));
    }
    std::string ReportUrl() const { return server->BaseUrl() + "/api/reports"; }

    // One run to its end (the window unless `console`); its exit code.
    int Update(const std::string& reportUrl, std::vector<std::string> extra = {},
               const std::string& program = ReportingUpdater)
    {
        std::vector<std::string> arguments{"--product-sku", Sku, "--server", server->BaseUrl(),
                                           "--installed-version", "1.0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"--", Product(), temp / "relaunched.txt"});
        auto environment = UpdaterEnvironment(display.Name(), home, temp / "updater.log");
        environment["QUORVEL_TEST_REPORT_URL"] = reportUrl;
        environment["XDG_STATE_HOME"] = home + "/state";
        updater = std::make_unique<ChildProcess>(program, arguments, environment);
        return updater->Wait(UpdateTimeoutMs) ? updater->ExitCode() : -1;
    }

    // The stored reports, each held to the schema.
    std::vector<UpdateManager::OutcomeReport> Stored() const
    {
        std::vector<UpdateManager::OutcomeReport> stored;
        for (const std::string& line : SplitLines(ReadFile(reports)))
        {
            EXPECT_EQ(ReportTextProblems(line), "") << line;
            std::string error;
            if (auto report = UpdateManager::ParseReport(line, error))
                stored.push_back(*report);
            else
                ADD_FAILURE() << line << ": " << error;
        }
        return stored;
    }
    std::string Log() const { return ReadFile(temp / "updater.log"); }
    std::string Product() const { return productFolder + "/product"; }

    TempDir temp;
    const std::string site = temp / "site";
    const std::string reports = temp / "reports.jsonl";
    const std::string home = temp / "home";
    const std::string productFolder = temp / "home/product";
    std::map<std::string, int64_t> installerSizes;
    PrivateDisplay display;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<ChildProcess> updater;
};

TEST_F(OutcomeReports, RealRunsReportTheirOutcomesAndReportCountsThem)
{
    Publish("2.0", true);
    EXPECT_EQ(Update(ReportUrl()), 0);
    EXPECT_NE(Log().find("Outcome report sent"), std::string::npos) << Log();
    Publish("2.1", false);
    EXPECT_EQ(Update(ReportUrl(), {"--no-window"}), InstallFailed);

    const std::vector<UpdateManager::OutcomeReport> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    const std::string id = SplitLines(ReadFile(home + "/state/Quorvel/installation-id")).at(0);
    for (const auto& report : stored)
    {
        EXPECT_EQ(report.sku, Sku);
        EXPECT_EQ(report.type, "soft");
        EXPECT_EQ(report.channel, "");
        EXPECT_EQ(report.installationId, id);
        EXPECT_EQ(report.installedVersion, "1.0");
        EXPECT_EQ(report.bytesDownloaded, installerSizes[report.offeredVersion]);
        EXPECT_FALSE(report.resumed);
        EXPECT_EQ(report.platform, BuildSettings::PlatformWord);
        EXPECT_GT(report.durationSeconds, 0.0);
        EXPECT_NE(report.received, 0);
    }
    EXPECT_EQ(stored[0].offeredVersion, "2.0");
    EXPECT_EQ(stored[0].outcome, "success");
    EXPECT_EQ(stored[1].offeredVersion, "2.1");
    EXPECT_EQ(stored[1].outcome, "install-failed");

    const ToolRun run = RunTool({"report", "--reports", reports});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_NE(lines[1].find("2.0        1        0.0%     success 1 (100.0%)"), std::string::npos) << run.out;
    EXPECT_NE(lines[2].find("2.1        1        100.0%   install-failed 1 (100.0%)"), std::string::npos) << run.out;
}

TEST_F(OutcomeReports, AHeldBackRunReportsNoOfferedRelease)
{
    Publish("2.0", true, {"--rollout", "0"});
    boost::filesystem::create_directories(productFolder);
    boost::filesystem::copy_file(Recorder, Product());
    EXPECT_EQ(Update(ReportUrl(), {"--no-window"}), 0);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].offeredVersion, "1.0");
    EXPECT_EQ(stored[0].outcome, "success");
    EXPECT_EQ(stored[0].bytesDownloaded, 0);
}

TEST_F(OutcomeReports, AReportThatIsNotTakenOnlyLogsALineAndTheProductIsStarted)
{
    Publish("2.0", true);
    // One address refuses connections; the other takes them and never answers.
    Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string closed = "http://127.0.0.1:1/api/reports";
    const std::string mute = "http://127.0.0.1:" + std::to_string(silent.address().port()) + "/api/reports";
    for (const std::string& address : {closed, mute})
    {
        boost::filesystem::remove(Product());
        boost::filesystem::remove(temp / "relaunched.txt");
        boost::filesystem::remove(temp / "updater.log");
        EXPECT_EQ(Update(address, {"--no-window"}), 0) << address;
        EXPECT_NE(Log().find("Outcome report not sent to " + address), std::string::npos) << Log();
        EXPECT_TRUE(boost::filesystem::exists(temp / "relaunched.txt")) << address;
    }
    EXPECT_EQ(ReadFile(reports), "");
}

TEST_F(OutcomeReports, TheUpdaterUsersGetSendsNothingWhateverTheEnvironmentSays)
{
    Publish("2.0", true);
    EXPECT_EQ(Update(ReportUrl(), {"--no-window"}, PlainUpdater), 0);
    EXPECT_EQ(ReadFile(reports), "");
    EXPECT_EQ(Log().find("Outcome report"), std::string::npos) << Log();
}
} // namespace
} // namespace Quorvel::Testing
