#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/RawConnection.h"
#include "tests/resources-server/support/ReleaseFixture.h"

#include "tests/support/TestCertificates.h"

#include <Poco/Net/NetException.h>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

const std::string Answers = "/api/resources/soft/";
const std::string Tail = std::string("/") + BuildSettings::PlatformWord + "/latest";
const std::string Channel = BuildSettings::AffinityField;

// "SKU version" of every entry of an answer, in order.
std::vector<std::string> EntriesOf(const std::string& answer)
{
    std::vector<std::string> entries;
    const auto tree = ParseJson(answer);
    for (const auto& member : tree.get_child("resources"))
        entries.push_back(member.second.get<std::string>("product_sku") + " " +
                          member.second.get<std::string>("version"));
    return entries;
}

// Default channel: ABC 1.0, DEF 2.0. Channel beta: ABC 1.1.0.1, GHI 3.0.
class Serve : public ReleaseFixture
{
protected:
    void SetUp() override
    {
        installerBytes = SomeBytes(InstallerSize, 11);
        WriteFile(temp / "setup.exe", installerBytes);
        MustPublish("ABC", "1.0", temp / "setup.exe");
        MustPublish("DEF", "2.0", temp / "setup.exe");
        MustPublish("ABC", "1.1.0.1", temp / "setup.exe", {"--channel", "beta"});
        MustPublish("GHI", "3.0", temp / "setup.exe", {"--channel", "beta"});
        server = std::make_unique<ServerProcess>(Folder());
        ASSERT_NE(server->Port(), 0) << "server did not start";
    }

    Fetched Get(const std::string& target, const std::map<std::string, std::string>& fields = {})
    {
        return Fetch(server->Port(), target, fields);
    }

    static constexpr int64_t InstallerSize = 100000;
    const std::string installerTarget = "/files/ABC/1.0/setup.exe";
    std::string installerBytes;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(Serve, ResourcesAnswersMergeTheRequestedSkus)
{
    struct Case
    {
        std::string skus;
        std::string channel;  // "" sends no affinity field
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases{
        {"ABC", "", {"ABC 1.0"}},
        {"ABC;DEF", "", {"ABC 1.0", "DEF 2.0"}},
        {"DEF%3BABC", "", {"DEF 2.0", "ABC 1.0"}},  // as the updater escapes ';'
        {"ABC;NOPE;DEF", "", {"ABC 1.0", "DEF 2.0"}},
        {"ABC;ABC", "", {"ABC 1.0"}},
        {"NOPE", "", {}},
        {"NOPE;..;.hidden", "", {}},
        {"GHI", "", {}},
        {"ABC;DEF", "beta", {"ABC 1.1.0.1", "DEF 2.0"}},  // DEF falls back to the default
        {"GHI", "beta", {"GHI 3.0"}},
        {"ABC", "gamma", {"ABC 1.0"}},     // no such channel
        {"ABC", "../beta", {"ABC 1.0"}},   // not a channel name
        {"ABC", "", {"ABC 1.0"}},
    };
    for (const auto& testCase : cases)
    {
        std::map<std::string, std::string> fields;
        if (!testCase.channel.empty())
            fields[Channel] = testCase.channel;
        const Fetched answer = Get(Answers + testCase.skus + Tail, fields);
        EXPECT_EQ(answer.status, 200) << testCase.skus;
        EXPECT_EQ(answer.head.getContentType(), "application/json");
        EXPECT_EQ(EntriesOf(answer.body), testCase.entries)
            << testCase.skus << " channel " << testCase.channel;
        EXPECT_EQ(AnswerTextProblems(answer.body), "") << testCase.skus;
    }
}

TEST_F(Serve, AnAnswerWithoutKnownSkusIsAnEmptyList)
{
    const std::vector<std::string> targets{
        Answers + "NOPE" + Tail, "/api/resources/game/ABC" + Tail,
        Answers + "ABC/" + BuildSettings::PlatformWord + "/oldest", Answers + "ABC/beos/latest"};
    for (const auto& target : targets)
    {
        const Fetched answer = Get(target);
        EXPECT_EQ(answer.status, 200) << target;
        EXPECT_EQ(answer.body, "{\"resources\": []}\n") << target;
    }
}

// A stored answer is read on every request; one nested deeper than the
// updater reads must be skipped, not take the server down with it.
TEST_F(Serve, AStoredAnswerNestedTooDeepIsSkippedAndTheServerKeepsAnswering)
{
    WriteFile(AnswerPath("DEF"),
              "{\"resources\": [" + std::string(200000, '[') + std::string(200000, ']') + "]}");
    for (int request = 0; request < 2; ++request)
    {
        const Fetched answer = Get(Answers + "ABC;DEF" + Tail);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(EntriesOf(answer.body), std::vector<std::string>{"ABC 1.0"});
    }
    // The line is read from the server's output by another thread, in its own time.
    const auto logged = [&] {
        const std::vector<std::string> lines = server->Lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("nesting too deep") != std::string::npos;
        });
    };
    EXPECT_TRUE(WaitUntil(logged, std::chrono::seconds(10)))
        << ::testing::PrintToString(server->Lines());
}

TEST_F(Serve, AnEntryIsServedAsPublished)
{
    const Fetched answer = Get(Answers + "ABC" + Tail);

    EXPECT_EQ(ParseJson(answer.body), ParseJson(ReadFile(AnswerPath("ABC"))));
}

TEST_F(Serve, InstallersAreServedWholeOrByRange)
{
    const int64_t size = InstallerSize;
    struct Case
    {
        std::string range;  // "" sends no "Range" field
        int status;
        int64_t first;
        int64_t last;
    };
    const std::vector<Case> cases{
        {"", 200, 0, size - 1},
        {"bytes=0-9", 206, 0, 9},
        {"bytes=1000-", 206, 1000, size - 1},
        {"bytes=-5", 206, size - 5, size - 1},
        {"bytes=-200000", 206, 0, size - 1},
        {"bytes=99999-", 206, size - 1, size - 1},
        {"bytes=500-99999999", 206, 500, size - 1},
        {"bytes=9-2", 200, 0, size - 1},          // unusable: ignored
        {"bytes=0-1,5-6", 200, 0, size - 1},      // several ranges: whole file
        {"items=0-9", 200, 0, size - 1},
    };
    for (const auto& testCase : cases)
    {
        std::map<std::string, std::string> fields;
        if (!testCase.range.empty())
            fields["Range"] = testCase.range;
        const Fetched file = Get(installerTarget, fields);
        ASSERT_EQ(file.status, testCase.status) << testCase.range;
        EXPECT_EQ(file.body, installerBytes.substr(testCase.first,
                                                   testCase.last - testCase.first + 1))
            << testCase.range;
        if (testCase.status == 206)
        {
            EXPECT_EQ(file.head.get("Content-Range"),
                      "bytes " + std::to_string(testCase.first) + "-" +
                          std::to_string(testCase.last) + "/" + std::to_string(size));
        }
    }
}

TEST_F(Serve, ARangeFromTheEndOnIsNotSatisfiable)
{
    for (const char* range : {"bytes=100000-", "bytes=100010-100020", "bytes=-0"})
    {
        const Fetched file = Get(installerTarget, {{"Range", range}});
        EXPECT_EQ(file.status, 416) << range;
        EXPECT_EQ(file.head.get("Content-Range", ""), "bytes */100000") << range;
        EXPECT_TRUE(file.body.empty());
    }
}

// A resuming client names the file it holds by "If-Range"; only the same
// file may continue it, anything else sends the file whole.
TEST_F(Serve, ARangeIsSentOnlyWhenIfRangeNamesTheSameFile)
{
    const Fetched first = Get(installerTarget);
    const std::string tag = first.head.get("ETag", "");
    const std::string modified = first.head.get("Last-Modified", "");
    ASSERT_EQ(tag.front(), '"') << "a strong entity tag";
    struct Case
    {
        std::string ifRange;
        int status;
    };
    const std::vector<Case> cases{
        {tag, 206},
        {" " + tag + " ", 206},
        {modified, 206},
        {"\"0-0\"", 200},
        {"W/" + tag, 200},  // a weak tag never allows a range
        {tag.substr(0, tag.size() - 1), 200},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 200},
        {"", 200},
    };
    for (const auto& testCase : cases)
    {
        const Fetched file = Get(installerTarget, {{"Range", "bytes=10-"},
                                                   {"If-Range", testCase.ifRange}});
        EXPECT_EQ(file.status, testCase.status) << testCase.ifRange;
        EXPECT_EQ(file.body, testCase.status == 206 ? installerBytes.substr(10) : installerBytes)
            << testCase.ifRange;
    }
}

TEST_F(Serve, TheEntityTagStaysWhileTheFileStaysAndChangesWhenItIsWritten)
{
    const std::string tag = Get(installerTarget).head.get("ETag");
    EXPECT_EQ(Get(installerTarget).head.get("ETag"), tag);
    EXPECT_EQ(Get(installerTarget, {{"Range", "bytes=5-9"}}).head.get("ETag"), tag);
    ASSERT_EQ(server->Stop("TERM"), 0);
    server = std::make_unique<ServerProcess>(Folder());
    EXPECT_EQ(Get(installerTarget).head.get("ETag"), tag) << "after a restart";

    // The same size written again, as a careless copy would.
    WriteFile(SitePath(installerTarget.substr(1)), SomeBytes(InstallerSize, 12));
    const Fetched rewritten = Get(installerTarget, {{"Range", "bytes=10-"}, {"If-Range", tag}});
    EXPECT_NE(rewritten.head.get("ETag"), tag);
    EXPECT_EQ(rewritten.status, 200);
}

// Answers change with each publish; a version's installer never does.
TEST_F(Serve, CachesAreToldToAskForAnswersAndToKeepInstallers)
{
    WriteFile(SitePath("index.html"), "<p>releases</p>");
    struct Case
    {
        std::string target;
        std::string cacheControl;  // "" when none is sent
    };
    const std::vector<Case> cases{
        {Answers + "ABC" + Tail, "no-cache"},
        {Answers + "NOPE" + Tail, "no-cache"},
        {installerTarget, "public, max-age=31536000, immutable"},
        {"/channels/beta/files/ABC/1.1.0.1/setup.exe", "public, max-age=31536000, immutable"},
        {"/index.html", ""},
        {"/files/ABC/1.0/missing.exe", ""},
    };
    for (const auto& testCase : cases)
    {
        const Fetched fetched = Get(testCase.target);
        EXPECT_EQ(fetched.head.get("Cache-Control", ""), testCase.cacheControl)
            << testCase.target;
    }
    const Fetched installer = Get(installerTarget);
    EXPECT_TRUE(installer.head.has("Last-Modified"));
    EXPECT_TRUE(installer.head.has("ETag"));
}

TEST_F(Serve, NothingOutsideTheFolderOrHiddenInItIsServed)
{
    WriteFile(temp / "secret.txt", "secret");
    fs::create_symlink(temp / "secret.txt", SitePath("files/ABC/link.txt"));
    fs::create_directory_symlink(temp.Path(), SitePath("files/ABC/out"));
    fs::create_symlink(SitePath("files/ABC/1.0"), SitePath("files/ABC/folder.exe"));
    fs::create_symlink(SitePath("files/ABC/gone.exe"), SitePath("files/ABC/dangling.exe"));
    WriteFile(SitePath("files/DEF/2.0/setup.exe"), "");
    fs::remove(SitePath("files/DEF/2.0/setup.exe"));
    fs::create_symlink(temp / "secret.txt", SitePath("files/DEF/2.0/setup.exe"));
    // Opening a FIFO for reading waits for a writer, which never comes.
    ASSERT_EQ(mkfifo(SitePath("files/ABC/fifo.exe").c_str(), 0644), 0);
    fs::create_symlink(SitePath("files/ABC/fifo.exe"), SitePath("files/ABC/to-fifo.exe"));
    WriteFile(SitePath("files/ABC/1.0/.setup.exe.tmp-1234"), "half");
    for (const char* target :
         {"/../secret.txt", "/files/../../secret.txt", "/files/%2e%2e/%2E%2E/secret.txt",
          "/files/..%2f..%2fsecret.txt", "/%2e%2e/secret.txt", "/files/ABC/link.txt",
          "/files/ABC/out/secret.txt", "/files/DEF/2.0/setup.exe", "/files/ABC/folder.exe",
          "/files/ABC/dangling.exe", "/files/ABC/fifo.exe", "/files/ABC/to-fifo.exe",
          "/files/ABC/1.0/.setup.exe.tmp-1234", "/files/ABC/1.0/setup.exe%00.txt",
          "/files/ABC", "/", "/files/ABC/1.0/nothing.exe", "/api/resources/soft/ABC"})
    {
        const Fetched answer = Get(target);
        EXPECT_EQ(answer.status, 404) << target;
        EXPECT_EQ(answer.body, "Not Found\n") << target;
    }
}

TEST_F(Serve, ALinkToAFileInsideTheFolderIsFollowed)
{
    fs::create_symlink(SitePath("files/ABC/1.0/setup.exe"), SitePath("files/ABC/current.exe"));
    fs::create_symlink("1.0/setup.exe", SitePath("files/ABC/relative.exe"));
    fs::create_directory_symlink(SitePath("files/ABC/1.0"), SitePath("files/ABC/latest"));

    for (const char* target :
         {"/files/ABC/current.exe", "/files/ABC/relative.exe", "/files/ABC/latest/setup.exe"})
    {
        const Fetched answer = Get(target);
        EXPECT_EQ(answer.status, 200) << target;
        EXPECT_TRUE(answer.body == installerBytes) << target;
    }
}

TEST_F(Serve, OnlyGetAndHeadAreAnswered)
{
    const Fetched head = Fetch(server->Port(), installerTarget, {}, "HEAD");
    const Fetched post = Fetch(server->Port(), Answers + "ABC" + Tail, {}, "POST");

    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.head.getContentLength64(), InstallerSize);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.head.get("Allow", ""), "GET, HEAD");
}

TEST_F(Serve, WritesOneLogLinePerRequest)
{
    const std::vector<std::string> targets{Answers + "ABC" + Tail, installerTarget,
                                           "/missing", Answers + "GHI" + Tail};
    Get(targets[0]);
    Get(targets[1], {{"Range", "bytes=0-9"}});
    Get(targets[2]);
    Get(targets[3], {{Channel, "beta"}});

    ASSERT_TRUE(server->WaitForLines(1 + targets.size(), std::chrono::seconds(10)));
    const auto lines = server->Lines();
    ASSERT_EQ(lines.size(), 1 + targets.size());
    // A line is written once its answer is sent, so the thread of the next
    // connection may write its own first: lines are matched, not ordered.
    const std::vector<std::string> statuses{"\" 200 ", "\" 206 10 ", "\" 404 ", "\" 200 "};
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto line = std::find_if(lines.begin() + 1, lines.end(), [&](const std::string& l) {
            return l.find("\"GET " + targets[i] + " HTTP/1.1\"") != std::string::npos;
        });
        ASSERT_NE(line, lines.end()) << targets[i];
        EXPECT_NE(line->find(statuses[i]), std::string::npos) << *line;
        EXPECT_EQ(line->find("channel=beta") != std::string::npos, i == 3) << *line;
    }
}

TEST_F(Serve, MoreClientsThanThreadsAreAllAnswered)
{
    ServerProcess small(Folder(), {"--threads", "2"});
    ASSERT_NE(small.Port(), 0);
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i)
        clients.emplace_back([&] {
            for (int request = 0; request < 10; ++request)
                if (Fetch(small.Port(), Answers + "ABC;DEF" + Tail).body.size() > 100)
                    ++answered;
        });
    for (auto& client : clients)
        client.join();

    EXPECT_EQ(answered.load(), 160);
}

TEST_F(Serve, StopsCleanlyOnSigtermAndSigint)
{
    for (const char* signal : {"TERM", "INT"})
    {
        ServerProcess other(Folder());
        ASSERT_NE(other.Port(), 0);
        ASSERT_EQ(Fetch(other.Port(), installerTarget).status, 200);

        EXPECT_EQ(other.Stop(signal), 0) << signal;
        EXPECT_EQ(other.Lines().back(), "stopped");
        EXPECT_THROW(Fetch(other.Port(), installerTarget), Poco::Net::NetException) << signal;
    }
}

TEST(ServeStart, AMissingFolderOrABusyPortIsAClearError)
{
    TempDir temp;
    const ToolRun missing = RunTool({"serve", "--folder", temp / "absent", "--port", "0"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("is not a folder"), std::string::npos) << missing.err;

    ServerProcess first(temp.Path().string());
    ASSERT_NE(first.Port(), 0);
    const ToolRun busy = RunTool(
        {"serve", "--folder", temp.Path().string(), "--port", std::to_string(first.Port())});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.err.find("cannot serve on 127.0.0.1:" + std::to_string(first.Port())),
              std::string::npos)
        << busy.err;

    const ToolRun badPort = RunTool({"serve", "--folder", temp.Path().string(), "--port", "x"});
    EXPECT_EQ(badPort.exitCode, 2);
    EXPECT_NE(badPort.err.find("--port must be a number"), std::string::npos) << badPort.err;
}

// A client that read an answer just before a replacement must still get the
// bytes that answer describes.
TEST_F(Serve, AnswerAndInstallerAgreeWhileAVersionIsReplaced)
{
    std::atomic<bool> done{false};
    std::atomic<int> checks{0};
    std::vector<std::string> mismatches;
    std::thread fetcher([&] {
        while (!done && mismatches.size() < 10)
        {
            const auto entry =
                ParseJson(Get(Answers + "ABC" + Tail).body).get_child("resources").front().second;
            const std::string permalink = entry.get<std::string>("permalink");
            const Fetched file = Get(permalink.substr(permalink.find("/files/")));
            if (file.status != 200 || Md5Of(file.body) != entry.get<std::string>("checksum") ||
                static_cast<int64_t>(file.body.size()) != entry.get<int64_t>("size"))
                mismatches.push_back(permalink + " " + std::to_string(file.status) + " " +
                                     std::to_string(file.body.size()) +
                                     (file.readFailed ? " (the client's read failed)" : ""));
            ++checks;
        }
    });
    for (int i = 1; i <= 8; ++i)
    {
        const std::string installer = temp / ("replacement-" + std::to_string(i) + ".exe");
        WriteFile(installer, SomeBytes(InstallerSize + 1000 * i, 100 + i));
        MustPublish("ABC", "1.0", installer, {"--replace", "--file-name", "setup.exe"});
    }
    done = true;
    fetcher.join();

    // The server's lines tell whether a short body was cut and why.
    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches) << "\n"
                                    << ::testing::PrintToString(server->Lines());
    EXPECT_GT(checks.load(), 8);
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// As many clients that never read as the server has threads, and many more
// that send their head a line at a time: other clients are still answered.
TEST_F(Serve, SlowClientsHoldOnlyTheirOwnConnections)
{
    constexpr int64_t BigSize = 12 * 1024 * 1024;
    const std::string big = temp / "big.exe";
    WriteFile(big, SomeBytes(BigSize, 5));
    MustPublish("BIG", "1.0", big);
    ServerProcess guarded(Folder(), {"--threads", "4", "--send-timeout", "2", "--head-timeout", "3"});
    ASSERT_NE(guarded.Port(), 0);

    std::vector<Poco::Net::StreamSocket> stalled;
    for (int i = 0; i < 4; ++i)
    {
        stalled.push_back(RawConnection(guarded.Port(), 4096));
        SendText(stalled.back(), "GET /files/BIG/1.0/big.exe HTTP/1.1\r\nHost: a\r\n\r\n");
    }
    std::vector<Poco::Net::StreamSocket> trickling;
    for (int i = 0; i < 100; ++i)
    {
        trickling.push_back(RawConnection(guarded.Port()));
        // Some trickle the second request of a kept connection.
        if (i % 4 == 0)
        {
            SendText(trickling.back(), "HEAD " + installerTarget + " HTTP/1.1\r\nHost: a\r\n\r\n");
            std::string head;
            char byte = 0;
            trickling.back().setReceiveTimeout(Poco::Timespan(10, 0));
            while (head.find("\r\n\r\n") == std::string::npos &&
                   trickling.back().receiveBytes(&byte, 1) == 1)
                head += byte;
            ASSERT_EQ(head.rfind("HTTP/1.1 200 ", 0), 0u) << head;
        }
        SendText(trickling.back(), "GET " + installerTarget + " HTTP/1.1\r\n");
    }
    // Long enough for the stalled sends to fill every buffer on the way.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int round = 0; round < 6; ++round)
    {
        for (auto& connection : trickling)
        {
            try
            {
                SendText(connection, "X-Slow: " + std::to_string(round) + "\r\n");
            }
            catch (const Poco::Exception&)
            {
                // Dropped already: the head timeout has passed for it.
            }
        }
        // Poco's client gives up after 10 s, far above what a free thread takes.
        const Fetched answer = Fetch(guarded.Port(), Answers + "ABC" + Tail);
        EXPECT_EQ(answer.status, 200) << "round " << round;
        EXPECT_EQ(EntriesOf(answer.body), std::vector<std::string>{"ABC 1.0"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // Both kinds are cut in the end: the stalled ones mid-body, the
    // trickling ones with 408.
    for (auto& connection : stalled)
        EXPECT_LT(static_cast<int64_t>(ReadToEnd(connection).size()), BigSize);
    for (auto& connection : trickling)
        EXPECT_EQ(ReadToEnd(connection).rfind("HTTP/1.1 408 ", 0), 0u);
    ASSERT_TRUE(WaitUntil([&] {
        const auto lines = guarded.Lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                   return line.find(" 408 0 ") != std::string::npos;
               }) == 100;
    }, std::chrono::seconds(20)));
    const auto lines = guarded.Lines();
    EXPECT_TRUE(AnyLineHas(lines, "\"GET /files/BIG/1.0/big.exe HTTP/1.1\" 200 "));
    EXPECT_TRUE(AnyLineHas(lines, "cut, announced " + std::to_string(BigSize)))
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(AnyLineHas(lines, " 200 " + std::to_string(BigSize) + " "))
        << "a cut transfer was logged as whole";
}

TEST_F(Serve, ARequestLineWithControlBytesIsLoggedEscaped)
{
    Poco::Net::StreamSocket connection = RawConnection(server->Port());
    SendText(connection, "GET /files/\x1b[2J\x07\x7f\xc3\xa9\"\\ HTTP/1.1\r\nHost: a\r\n"
                         "Connection: close\r\n\r\n");
    ReadToEnd(connection);

    ASSERT_TRUE(server->WaitForLines(2, std::chrono::seconds(10)));
    const std::string line = server->Lines()[1];
    EXPECT_NE(line.find("\"GET /files/\\x1b[2J\\x07\\x7f\\xc3\\xa9\\\"\\\\ HTTP/1.1\" "),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find_first_of("\x1b\x07\x7f"), std::string::npos) << line;
}

TEST(ServeStart, UnusableTlsFilesAreAClearError)
{
    TempDir temp;
    const std::string folder = temp.Path().string();
    const TestCertificates& certificates = TestCertificates::Shared();
    const CertificateFiles& localhost = certificates.Localhost();
    const CertificateFiles other = certificates.Issue("other", {"DNS:localhost"});
    struct Case
    {
        const char* fault;
        std::vector<std::string> options;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a certificate without key", {"--tls-cert", localhost.certificate}, 2, "go together"},
        {"a key without certificate", {"--tls-key", localhost.key}, 2, "go together"},
        {"a missing certificate",
         {"--tls-cert", temp / "absent.pem", "--tls-key", localhost.key}, 1, "absent.pem"},
        {"a certificate as the key",
         {"--tls-cert", localhost.certificate, "--tls-key", localhost.certificate}, 1,
         "cannot serve"},
        {"the key of another certificate",
         {"--tls-cert", localhost.certificate, "--tls-key", other.key}, 1,
         "is not the key of"},
    };
    for (const auto& testCase : cases)
    {
        std::vector<std::string> arguments{"serve", "--folder", folder, "--port", "0"};
        arguments.insert(arguments.end(), testCase.options.begin(), testCase.options.end());
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, testCase.exitCode) << testCase.fault;
        EXPECT_NE(run.err.find(testCase.message), std::string::npos)
            << testCase.fault << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << testCase.fault << ": " << run.out;
    }
}
} // namespace
} // namespace Quorvel::Testing
