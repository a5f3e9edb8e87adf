// Requests answered on the event loops, against the real server with one
// thread and one loop: a thread held by an upload, a client that reads
// nothing, and a client that pipelines many requests hold up no one else.

#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/RawConnection.h"
#include "tests/resources-server/support/ReleaseFixture.h"
#include "tests/resources-server/support/ToolProcess.h"
#include "tests/support/Polling.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
// Under the 64 KiB an answer gathers with its head, and far over what a
// connection with small buffers takes at once.
constexpr size_t FileSize = 60000;
const std::string File = "/files/ABC/1.0/setup.exe";

std::string Get(const std::string& target, const std::string& fields = "")
{
    return "GET " + target + " HTTP/1.1\r\nHost: a\r\n" + fields + "\r\n";
}

size_t LinesWith(const ServerProcess& server, const std::string& text)
{
    const auto lines = server.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

class EventLoops : public ReleaseFixture
{
protected:
    void SetUp() override
    {
        bytes = SomeBytes(FileSize, 3);
        WriteFile(temp / "setup.exe", bytes);
        MustPublish("ABC", "1.0", temp / "setup.exe");
    }

    // Timeouts far beyond any wait of the test's: a request that held the
    // only thread would hold it throughout.
    void Serve(std::vector<std::string> extra = {}, const std::string& sendTimeout = "60")
    {
        std::vector<std::string> arguments{"--threads", "1",  "--loops",        "1",
                                           "--head-timeout", "60", "--send-timeout", sendTimeout};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(Folder(), arguments);
        ASSERT_NE(server->Port(), 0) << "server did not start";
    }

    std::string bytes;
    std::unique_ptr<ServerProcess> server;
};

// An upload whose body trickles holds the only thread; the requests that
// need nothing more of their clients do not wait for it.
TEST_F(EventLoops, PlainRequestsAreAnsweredWhileTheOnlyThreadWaitsForAnUpload)
{
    Serve({"--reports", temp / "reports.jsonl"});
    Poco::Net::StreamSocket upload = RawConnection(server->Port());
    SendText(upload, "POST /api/reports HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
                     "Content-Length: 1000\r\n\r\n{\"sku\":");
    for (const std::string& request : {Get(File), "HEAD " + File + " HTTP/1.1\r\nHost: a\r\n\r\n",
                                       Get("/files/ABC/1.0/absent.exe")})
    {
        Poco::Net::StreamSocket other = RawConnection(server->Port());
        SendText(other, request);
        EXPECT_FALSE(ReadHead(other).empty()) << request << "no answer while the thread was held";
    }
    EXPECT_EQ(LinesWith(*server, "/api/reports"), 0u) << "the upload was answered meanwhile";
}

std::string Pipelined(int count)
{
    std::string requests;
    for (int i = 0; i < count; ++i)
        requests += Get(File, i == count - 1 ? "Connection: close\r\n" : "");
    return requests;
}

struct Answer
{
    int status = 0;
    std::string body;
};

// The answers one after another in what a connection received.
std::vector<Answer> Answers(const std::string& received)
{
    std::vector<Answer> answers;
    for (size_t at = 0; at < received.size();)
    {
        const size_t end = received.find("\r\n\r\n", at);
        if (end == std::string::npos)
            break;
        const std::string head = received.substr(at, end - at);
        const size_t length = head.find("Content-Length: ");
        const size_t size = length == std::string::npos ? 0 : std::stoul(head.substr(length + 16));
        answers.push_back({std::stoi(head.substr(9, 3)), received.substr(end + 4, size)});
        at = end + 4 + size;
    }
    return answers;
}

// A client that asks for more than the system buffers and reads none of
// it: what the connection cannot take waits beside the loop, which
// meanwhile answers others; the client gets every answer whole once it
// reads, and each log line counts every byte.
TEST_F(EventLoops, AClientThatReadsNothingHoldsUpNoOne)
{
    Serve();
    constexpr int Count = 150;  // past the 4 MiB a loopback connection buffers
    Poco::Net::StreamSocket stalled = RawConnection(server->Port(), 4096);
    SendText(stalled, Pipelined(Count));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Fetch(server->Port(), File).body, bytes) << "client " << i;

    const std::vector<Answer> answers = Answers(ReadToEnd(stalled));
    ASSERT_EQ(answers.size(), static_cast<size_t>(Count));
    for (const Answer& answer : answers)
        EXPECT_TRUE(answer.status == 200 && answer.body == bytes) << answer.status;
    const std::string line = "\"GET " + File + " HTTP/1.1\" 200 " + std::to_string(FileSize) + " ";
    EXPECT_TRUE(WaitUntil([&] { return LinesWith(*server, line) == Count + 5; },
                          std::chrono::seconds(10)))
        << LinesWith(*server, line) << " lines";
    EXPECT_EQ(LinesWith(*server, " cut"), 0u);
}

// The rest of an answer that waits beside the loop is cut after the send
// timeout, and its log line says so.
TEST_F(EventLoops, AStalledReaderIsCutAfterTheSendTimeout)
{
    Serve({}, "1");
    Poco::Net::StreamSocket stalled = RawConnection(server->Port(), 4096);
    SendText(stalled, Pipelined(150));
    EXPECT_TRUE(WaitUntil([&] { return LinesWith(*server, " cut, announced ") == 1; },
                          std::chrono::seconds(20)))
        << ::testing::PrintToString(server->Lines());
    EXPECT_EQ(Fetch(server->Port(), File).body, bytes);
    const std::vector<Answer> answers = Answers(ReadToEnd(stalled));
    EXPECT_LT(answers.size(), 150u);
}

// More requests in one send than the loop answers a connection in a turn:
// all are answered, in order, each logged once, while others are answered
// beside them.
TEST_F(EventLoops, PipelinedRequestsAreAnsweredInOrder)
{
    Serve();
    constexpr int Count = 30;
    std::string requests;
    for (int i = 0; i < Count; ++i)
    {
        const std::string range = "Range: bytes=" + std::to_string(i) + "-" + std::to_string(i) + "\r\n";
        requests += Get(i % 3 == 2 ? "/files/ABC/1.0/absent.exe" : File,
                        range + (i == Count - 1 ? "Connection: close\r\n" : ""));
    }
    Poco::Net::StreamSocket pipelining = RawConnection(server->Port());
    SendText(pipelining, requests);
    EXPECT_EQ(Fetch(server->Port(), File).body, bytes);

    const std::vector<Answer> answers = Answers(ReadToEnd(pipelining));
    ASSERT_EQ(answers.size(), static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i)
    {
        SCOPED_TRACE("request " + std::to_string(i));
        if (i % 3 == 2)
        {
            EXPECT_EQ(answers[i].status, 404);
            continue;
        }
        EXPECT_EQ(answers[i].status, 206);
        EXPECT_EQ(answers[i].body, bytes.substr(static_cast<size_t>(i), 1));
    }
    EXPECT_TRUE(WaitUntil([&] { return LinesWith(*server, "\" 206 1 ") == 20; },
                          std::chrono::seconds(10)))
        << ::testing::PrintToString(server->Lines());
    EXPECT_EQ(LinesWith(*server, "absent.exe HTTP/1.1\" 404 "), 10u);
}

TEST(LoopsOption, CountsOutsideTheRangeAreRefusedClearly)
{
    TempDir temp;
    for (const char* count : {"0", "-1", "1025", "x", "2x", ""})
    {
        const ToolRun run = RunTool({"serve", "--folder", temp.Path().string(), "--loops", count});
        EXPECT_EQ(run.exitCode, 2) << count;
        EXPECT_NE(run.err.find("--loops must be a number from 1 to 1024"), std::string::npos)
            << count << ": " << run.err;
    }
}
} // namespace
} // namespace Quorvel::Testing
