// The release dashboard: its token, its page for a server fed with reports,
// and the page as Debian's headless Chromium draws it, kept as a screenshot.
#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/ReleaseFixture.h"

#include "resources-server/src/DashboardPage.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <boost/filesystem/operations.hpp>

#include <iostream>
#include <unistd.h>

namespace Quorvel::Testing
{
namespace
{
const std::string Token = "dashboard-token-0123456789";

int PostReport(uint16_t port, const UpdateManager::OutcomeReport& report)
{
    const std::string body = UpdateManager::FormatReport(report);
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    session.setTimeout(Poco::Timespan(10, 0));
    Poco::Net::HTTPRequest request("POST", "/api/reports", Poco::Net::HTTPRequest::HTTP_1_1);
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    session.receiveResponse(response);
    return response.getStatus();
}

UpdateManager::OutcomeReport Report(const std::string& version, const std::string& outcome)
{
    UpdateManager::OutcomeReport report;
    report.sku = "ABC";
    report.type = "soft";
    report.installedVersion = "1.0";
    report.offeredVersion = version;
    report.outcome = outcome;
    report.platform = BuildSettings::PlatformWord;
    return report;
}

class Dashboard : public ReleaseFixture
{
protected:
    void SetUp() override
    {
        MustPublish("ABC", "2.0", MakeInstaller("a.exe", 1000), {"--rollout", "20"});
        MustPublish("ABC", "2.1", MakeInstaller("b.exe", 1000), {"--rollout", "40"});
        MustPublish("XYZ", "3.0", MakeInstaller("x.exe", 1000), {"--channel", "beta"});
        WriteFile(temp / "token", Token + "\n");
        server = std::make_unique<ServerProcess>(
            Folder(), std::vector<std::string>{"--reports", temp / "reports.jsonl", "--halt-above",
                                               "0.5", "--halt-after", "3", "--dashboard-port", "0",
                                               "--dashboard-token", temp / "token"});
        ASSERT_NE(server->Port(), 0) << "server did not start";
        ASSERT_TRUE(server->WaitForLines(2, std::chrono::seconds(20)));
        const std::string line = server->Lines().at(1);
        ASSERT_EQ(line.rfind("dashboard on http://127.0.0.1:", 0), 0u) << line;
        dashboardPort = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
        // 2.0 installs well; 2.1 fails until it is halted.
        for (const char* outcome : {"success", "success", "install-failed", "success"})
            ASSERT_EQ(PostReport(server->Port(), Report("2.0", outcome)), 204);
        for (const char* outcome : {"download-failed", "install-failed", "success"})
            ASSERT_EQ(PostReport(server->Port(), Report("2.1", outcome)), 204);
    }

    std::string PageUrl() const
    {
        return "http://127.0.0.1:" + std::to_string(dashboardPort) + "/?token=" + Token;
    }

    uint16_t dashboardPort = 0;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(Dashboard, AsksForItsToken)
{
    EXPECT_EQ(Fetch(dashboardPort, "/").status, 401);
    EXPECT_EQ(Fetch(dashboardPort, "/?token=dashboard-token-0123456788").status, 401);
    EXPECT_EQ(Fetch(dashboardPort, "/", {{"Authorization", "Bearer " + Token}}).status, 200);
    EXPECT_EQ(Fetch(dashboardPort, "/other?token=" + Token).status, 404);
}

TEST_F(Dashboard, ShowsEachLiveReleaseItsShareOrHaltAndAChartOfItsOutcomes)
{
    const Fetched page = Fetch(dashboardPort, "/?token=" + Token);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<tr><td>ABC</td><td>default</td><td>2.1</td><td class=\"halted\">"
                             "halted (0%)</td></tr>"),
              std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("<tr><td>XYZ</td><td>beta</td><td>3.0</td><td>100%</td></tr>"),
              std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("<title>3 installed</title>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("<title>2 failed</title>"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
}

TEST(DashboardPage, EscapesWhatItShows)
{
    const std::string page = Tools::DashboardPage({{"<b>", "x&y", "\"1\"", 10, false}}, {}, 0);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;</td><td>x&amp;y</td><td>&quot;1&quot;</td><td>10%"),
              std::string::npos)
        << page;
}

TEST_F(Dashboard, RendersInHeadlessChromium)
{
    const std::string chromium = "/usr/bin/chromium";
    ASSERT_TRUE(boost::filesystem::exists(chromium)) << "Debian's chromium is not installed";
    // Kept beside the test programs, so that it outlives the test's folder.
    const std::string shot = std::string(TEST_BIN_DIR) + "/dashboard-screenshot.png";
    boost::filesystem::remove(shot);
    std::vector<std::string> arguments{"--headless", "--disable-gpu", "--hide-scrollbars",
                                       "--user-data-dir=" + temp / "chromium",
                                       "--window-size=1000,700", "--screenshot=" + shot, PageUrl()};
    // Chromium's sandbox will not start for root; anyone else keeps it.
    if (geteuid() == 0)
        arguments.insert(arguments.begin(), "--no-sandbox");
    Poco::Pipe output;
    Poco::ProcessHandle handle = Poco::Process::launch(chromium, arguments, nullptr, &output, &output);
    std::string text;
    {
        Poco::PipeInputStream stream(output);
        Poco::StreamCopier::copyToString(stream, text);
    }
    EXPECT_EQ(WaitBounded(handle, std::chrono::seconds(120)), 0) << text;
    ASSERT_TRUE(boost::filesystem::exists(shot)) << text;
    std::cout << "dashboard screenshot: " << shot << std::endl;

    // The bars were drawn: the picture has the installed and the failed colours.
    Poco::Pipe colours;
    Poco::ProcessHandle convert = Poco::Process::launch(
        "/usr/bin/convert", {shot, "-format", "%c", "histogram:info:-"}, nullptr, &colours, nullptr);
    std::string histogram;
    {
        Poco::PipeInputStream stream(colours);
        Poco::StreamCopier::copyToString(stream, histogram);
    }
    EXPECT_EQ(WaitBounded(convert, std::chrono::seconds(60)), 0);
    EXPECT_NE(histogram.find("#2E8B57"), std::string::npos) << "no installed bars";
    EXPECT_NE(histogram.find("#C0392B"), std::string::npos) << "no failed bars";
}
} // namespace
} // namespace Quorvel::Testing
