// serve --reports against real posts: what it stores and refuses, the rate
// limit, a SIGTERM in the middle of posts, the halt, and the report command.
#include "tests/resources-server/support/ReleaseFixture.h"

#include "updatemanager/release/OutcomeReport.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
using UpdateManager::OutcomeReport;

OutcomeReport Report(const std::string& outcome, const std::string& offered = "2.0",
                     int number = 0)
{
    OutcomeReport report;
    report.sku = "ABC";
    report.type = "soft";
    char id[33];
    std::snprintf(id, sizeof id, "%032x", number);
    report.installationId = id;
    report.installedVersion = "1.0";
    report.offeredVersion = offered;
    report.outcome = outcome;
    report.bytesDownloaded = 5000;
    report.durationSeconds = 1.25;
    report.platform = BuildSettings::PlatformWord;
    report.systemVersion = "6.1.0";
    return report;
}

// The status of one POST to the report address; 0 when no answer came.
int Post(uint16_t port, const std::string& body, const std::string& method = "POST",
         const std::string& target = "/api/reports")
{
    try
    {
        Poco::Net::HTTPClientSession session("127.0.0.1", port);
        session.setTimeout(Poco::Timespan(10, 0));
        Poco::Net::HTTPRequest request(method, target, Poco::Net::HTTPRequest::HTTP_1_1);
        request.setContentLength64(static_cast<Poco::Int64>(body.size()));
        session.sendRequest(request) << body;
        Poco::Net::HTTPResponse response;
        session.receiveResponse(response);
        return response.getStatus();
    }
    catch (const Poco::Exception&)
    {
        return 0;
    }
}

class Reports : public ReleaseFixture
{
protected:
    void SetUp() override
    {
        MustPublish("ABC", "2.0", MakeInstaller("a.exe", 1000), {"--rollout", "50"});
        MustPublish("ABC", "2.1", MakeInstaller("b.exe", 1000), {"--channel", "beta"});
    }
    void Serve(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> arguments{"--reports", file};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(Folder(), arguments);
        ASSERT_NE(server->Port(), 0) << "server did not start";
    }
    int Send(const OutcomeReport& report)
    {
        return Post(server->Port(), UpdateManager::FormatReport(report));
    }
    std::vector<std::string> Stored() const { return SplitLines(ReadFile(file)); }
    bool LogHas(const std::string& text) const
    {
        for (const std::string& line : server->Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    const std::string file = temp / "reports.jsonl";
    std::unique_ptr<ServerProcess> server;
};

TEST_F(Reports, StoredReportsKeepTheSchemaAndReportCountsThemPerRelease)
{
    Serve();
    OutcomeReport onBeta = Report("success", "2.1");
    onBeta.channel = "beta";
    OutcomeReport upToDate = Report("success", "1.0");
    // A channel without a release of its own was answered from the default one.
    OutcomeReport fellBack = Report("download-failed");
    fellBack.channel = "nightly";
    for (const OutcomeReport& report : {Report("success"), Report("install-failed"), Report("success"),
                                        onBeta, upToDate, fellBack})
        EXPECT_EQ(Send(report), 204);
    const std::vector<std::string> stored = Stored();
    ASSERT_EQ(stored.size(), 6u);
    for (const std::string& line : stored)
    {
        EXPECT_EQ(ReportTextProblems(line), "") << line;
        EXPECT_NE(line.find("\"received\": \"20"), std::string::npos) << line;
    }

    const ToolRun run = RunTool({"report", "--reports", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> expected{
        "SKU          CHANNEL    VERSION    REPORTS  FAILED   OUTCOMES",
        "ABC          default    1.0        1        0.0%     success 1 (100.0%)",
        "ABC          default    2.0        4        50.0%    download-failed 1 (25.0%), "
        "install-failed 1 (25.0%), success 2 (50.0%)",
        "ABC          beta       2.1        1        0.0%     success 1 (100.0%)",
    };
    EXPECT_EQ(SplitLines(run.out), expected) << run.out;
}

TEST_F(Reports, WhatIsNoReportOfAKnownSkuIsRefusedAndNotStored)
{
    Serve();
    std::string withMember = UpdateManager::FormatReport(Report("success"));
    withMember.insert(withMember.size() - 1, ", \"user\": \"alice\"");
    OutcomeReport unknown = Report("success");
    unknown.sku = "XYZ";
    OutcomeReport climbing = Report("success");
    climbing.sku = "..";
    OutcomeReport noOutcome = Report("installed");
    const struct
    {
        const char* name;
        std::string body;
        std::string method;
        int status;
    } cases[] = {
        {"not JSON", "{\"sku\": ", "POST", 400},
        {"a member beyond the document's", withMember, "POST", 400},
        {"an unknown SKU", UpdateManager::FormatReport(unknown), "POST", 400},
        {"a SKU that climbs out of the folder", UpdateManager::FormatReport(climbing), "POST", 400},
        {"an outcome that is none", UpdateManager::FormatReport(noOutcome), "POST", 400},
        {"larger than a report", std::string(3000, ' '), "POST", 413},
        {"a GET", "", "GET", 405},
    };
    for (const auto& refused : cases)
        EXPECT_EQ(Post(server->Port(), refused.body, refused.method), refused.status) << refused.name;
    EXPECT_EQ(Stored(), std::vector<std::string>{});
    // The address is the folder's otherwise: a GET of another path is a file request.
    EXPECT_EQ(Post(server->Port(), "", "GET", "/api/reports/x"), 404);
}

TEST_F(Reports, OneAddressMaySendThirtyReportsAMinute)
{
    Serve();
    std::vector<int> statuses;
    for (int i = 0; i < 32; ++i)
        statuses.push_back(Send(Report("success", "2.0", i)));
    std::vector<int> expected(30, 204);
    expected.insert(expected.end(), {429, 429});
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(Stored().size(), 30u);
}

TEST_F(Reports, ASigtermAmidPostsLosesNoReportItAnswered)
{
    Serve();
    std::atomic<int> next{0};
    std::mutex lock;
    std::set<std::string> answered;
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            for (int number; (number = next++) < 28;)
            {
                const OutcomeReport report = Report("success", "2.0", number);
                if (Send(report) != 204)
                    return;
                std::lock_guard<std::mutex> guard(lock);
                answered.insert(report.installationId);
            }
        });
    // Some have been answered, others are on their way.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return answered.size() >= 8;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(1)));
    EXPECT_EQ(server->Stop("TERM"), 0);
    for (std::thread& sender : senders)
        sender.join();
    std::set<std::string> stored;
    for (const std::string& line : Stored())
    {
        std::string error;
        const auto report = UpdateManager::ParseReport(line, error);
        ASSERT_TRUE(report) << line << ": " << error;
        stored.insert(report->installationId);
    }
    for (const std::string& id : answered)
        EXPECT_EQ(stored.count(id), 1u) << id << " was answered but not stored";
}

TEST_F(Reports, ABurstOfFailedInstallsHaltsTheRolloutAndRolloutResumesIt)
{
    Serve({"--halt-above", "0.5", "--halt-after", "4"});
    // Up-to-date runs are no install attempts, and half failing is not above half.
    for (const OutcomeReport& report : {Report("success", "1.0"), Report("success"),
                                        Report("success"), Report("install-failed"),
                                        Report("download-failed")})
        EXPECT_EQ(Send(report), 204);
    EXPECT_FALSE(LogHas("halt ABC"));
    EXPECT_EQ(Send(Report("install-failed")), 204);
    ASSERT_TRUE(WaitUntil([&] { return LogHas("halt ABC 2.0"); }, std::chrono::seconds(10),
                          std::chrono::milliseconds(10)));
    EXPECT_TRUE(LogHas("halt ABC 2.0 on the default channel: 3 of 5 installs failed (60.0%, above "
                       "50.0%); rollout share 50% -> 0%"));
    EXPECT_EQ(AnswerFileProblems({AnswerPath("ABC")}), "");

    const auto rolloutOfAbc = [&] {
        const ToolRun list = RunTool({"list", "--folder", Folder()});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        const std::vector<std::string> lines = SplitLines(list.out);
        return lines.size() > 1 ? lines[1].substr(lines[1].rfind(' ') + 1) : "";
    };
    EXPECT_EQ(rolloutOfAbc(), "halted");
    // Further failures after the halt change nothing.
    EXPECT_EQ(Send(Report("install-failed")), 204);
    const ToolRun resume =
        RunTool({"rollout", "--folder", Folder(), "--sku", "ABC", "--percent", "50"});
    ASSERT_EQ(resume.exitCode, 0) << resume.err;
    EXPECT_EQ(resume.out, "ABC 2.0 is offered to 50% of installations (was 0%)\n");
    EXPECT_EQ(rolloutOfAbc(), "50%");
    EXPECT_EQ(Send(Report("install-failed")), 204);
    EXPECT_EQ(rolloutOfAbc(), "50%");
}
} // namespace
} // namespace Quorvel::Testing
