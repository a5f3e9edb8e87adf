// Many downloads whose clients take the body slowly or not at all, against
// the real server with two threads, over HTTP and HTTPS: they hold no
// thread, so other clients are answered meanwhile and the server's thread
// count stays as it was; bodies from the pump arrive whole; the descriptors
// they hold leave the rest of the server within its limit.

#include "tests/resources-server/support/ClientConnection.h"
#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/RawConnection.h"
#include "tests/resources-server/support/ReleaseFixture.h"


#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
constexpr int64_t BigSize = 12 * 1024 * 1024;
const std::string Big = "/files/BIG/1.0/big.exe";
const std::string GetBig = "GET " + Big + " HTTP/1.1\r\nHost: a\r\n\r\n";
const std::string HeadBig = "HEAD " + Big + " HTTP/1.1\r\nHost: a\r\n\r\n";

int ThreadsOf(const ServerProcess& server)
{
    const boost::filesystem::path tasks = "/proc/" + std::to_string(server.Pid()) + "/task";
    return static_cast<int>(std::distance(boost::filesystem::directory_iterator(tasks),
                                          boost::filesystem::directory_iterator()));
}

// A client that takes the body a little at a time (or, with `pause` 0, as
// fast as it can): what it got.
std::string ReadSlowly(Poco::Net::StreamSocket& socket, int64_t size, int pause = 5)
{
    std::string body;
    char buffer[65536];
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    for (int n; static_cast<int64_t>(body.size()) < size &&
                (n = socket.receiveBytes(buffer, static_cast<int>(std::min<int64_t>(
                                                     sizeof buffer, size - body.size())))) > 0;)
    {
        body.append(buffer, static_cast<size_t>(n));
        if (pause > 0 && body.size() % (1024 * 1024) < sizeof buffer)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    return body;
}

size_t LinesWith(const ServerProcess& server, const std::string& text)
{
    const auto lines = server.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

// The body byte counts of the log lines of cut transfers.
std::vector<int64_t> CutCounts(const ServerProcess& server)
{
    std::vector<int64_t> counts;
    const std::string request = "\"" + GetBig.substr(0, GetBig.find('\r')) + "\" 200 ";
    for (const auto& line : server.Lines())
        if (line.find(request) != std::string::npos && line.find(" cut, announced ") != std::string::npos)
            counts.push_back(std::stoll(line.substr(line.find(request) + request.size())));
    return counts;
}

// A request on a connection of its own: the head of the answer.
std::string Ask(uint16_t port, bool tls, const std::string& request)
{
    try
    {
        Poco::Net::StreamSocket connection = ClientConnection(port, tls);
        SendText(connection, request);
        return ReadHead(connection);
    }
    catch (const Poco::Exception& e)
    {
        return e.displayText();
    }
}

// The head of the next answer; "closed" when the server closes the
// connection (or resets it) first, "" when nothing comes in the client's time.
std::string HeadOrClose(Poco::Net::StreamSocket& socket)
{
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    std::string head;
    char byte = 0;
    try
    {
        while (head.find("\r\n\r\n") == std::string::npos)
        {
            if (socket.receiveBytes(&byte, 1) != 1)
                return head.empty() ? "closed" : head;
            head += byte;
        }
    }
    catch (const Poco::TimeoutException&)
    {
        return "";
    }
    catch (const Poco::Exception&)
    {
        return head.empty() ? "closed" : head;
    }
    return head;
}

bool IsOk(const std::string& head)
{
    return head.rfind("HTTP/1.1 200 ", 0) == 0;
}

class SlowDownloads : public ReleaseFixture
{
protected:
    void SetUp() override
    {
        bytes = SomeBytes(BigSize, 5);
        WriteFile(temp / "big.exe", bytes);
        MustPublish("BIG", "1.0", temp / "big.exe");
    }

    std::unique_ptr<ServerProcess> Start(bool tls, std::vector<std::string> options,
                                         const std::vector<std::string>& launcher = {})
    {
        return StartServerProcess(Folder(), tls, std::move(options), launcher);
    }

    std::string bytes;
};
} // namespace

TEST_F(SlowDownloads, HoldNoThreadAndLeaveOtherRequestsAnswered)
{
    for (const bool tls : {false, true})
    {
        SCOPED_TRACE(tls ? "https" : "http");
        // A send timeout far beyond the test's waits: a download that held a
        // thread would hold it throughout.
        const auto server = Start(tls, {"--threads", "2", "--send-timeout", "60"});
        ASSERT_NE(server->Port(), 0);
        const int threadsBefore = ThreadsOf(*server);

        constexpr int Stalled = 50;
        std::vector<Poco::Net::StreamSocket> stalled;
        for (int i = 0; i < Stalled; ++i)
        {
            stalled.push_back(ClientConnection(server->Port(), tls, 4096));
            SendText(stalled.back(), GetBig);
        }
        Poco::Net::StreamSocket slow = ClientConnection(server->Port(), tls, 4096);
        SendText(slow, GetBig);

        for (int round = 0; round < 3; ++round)
            ASSERT_TRUE(IsOk(Ask(server->Port(), tls, HeadBig))) << "round " << round;
        for (auto& connection : stalled)
            ASSERT_TRUE(IsOk(ReadHead(connection)));
        EXPECT_LE(ThreadsOf(*server), threadsBefore) << "a thread per download";
        EXPECT_EQ(LinesWith(*server, "\"" + GetBig.substr(0, GetBig.find('\r'))), 0u)
            << "a line before its transfer ended";

        // The slow client gets the whole body, then another answer on the
        // same connection.
        ASSERT_TRUE(IsOk(ReadHead(slow)));
        EXPECT_TRUE(ReadSlowly(slow, BigSize) == bytes) << "the body differs";
        ASSERT_TRUE(WaitUntil(
            [&] { return LinesWith(*server, " 200 " + std::to_string(BigSize) + " ") == 1; },
            std::chrono::seconds(20)));
        SendText(slow, HeadBig);
        EXPECT_TRUE(IsOk(ReadHead(slow))) << "the kept connection";

        // Stalled clients that go are cut at once, each with its line and
        // the bytes that went before it.
        for (auto& connection : stalled)
            connection.close();
        EXPECT_TRUE(WaitUntil([&] { return CutCounts(*server).size() == static_cast<size_t>(Stalled); },
                              std::chrono::seconds(20)))
            << ::testing::PrintToString(server->Lines());
        for (const int64_t count : CutCounts(*server))
            EXPECT_TRUE(count > 0 && count < BigSize) << count;
        slow.close();
        Poco::Net::StreamSocket last = ClientConnection(server->Port(), tls);
        SendText(last, GetBig);
        ASSERT_TRUE(IsOk(ReadHead(last)));
        EXPECT_EQ(Md5Of(ReadSlowly(last, BigSize, 0)), Md5Of(bytes));
    }
}

// A client that takes nothing for the send timeout is cut, over TLS too,
// where a write the connection cannot take is no progress.
TEST_F(SlowDownloads, AStalledDownloadIsCutAfterTheSendTimeout)
{
    for (const bool tls : {false, true})
    {
        SCOPED_TRACE(tls ? "https" : "http");
        const auto server = Start(tls, {"--threads", "2", "--send-timeout", "1"});
        ASSERT_NE(server->Port(), 0);
        Poco::Net::StreamSocket stalled = ClientConnection(server->Port(), tls, 4096);
        SendText(stalled, GetBig);
        ASSERT_TRUE(IsOk(ReadHead(stalled)));
        EXPECT_TRUE(WaitUntil([&] { return CutCounts(*server).size() == 1; }, std::chrono::seconds(30)))
            << ::testing::PrintToString(server->Lines());
        // What the system had taken still arrives; then the connection ends.
        EXPECT_LT(static_cast<int64_t>(ReadToEnd(stalled).size()), BigSize);
        EXPECT_TRUE(IsOk(Ask(server->Port(), tls, HeadBig)));
    }
}

// Two requests sent at once on one connection, the second for a range, and
// a third after them: each body whole and byte-exact, each with its line.
TEST_F(SlowDownloads, PumpedBodiesArriveWholeOnAKeptConnection)
{
    for (const bool tls : {false, true})
    {
        SCOPED_TRACE(tls ? "https" : "http");
        const auto server = Start(tls, {"--threads", "2"});
        ASSERT_NE(server->Port(), 0);
        constexpr int64_t First = 1000001, Last = 9999999;
        const std::string range = "GET " + Big + " HTTP/1.1\r\nHost: a\r\nRange: bytes=" +
                                  std::to_string(First) + "-" + std::to_string(Last) + "\r\n\r\n";
        Poco::Net::StreamSocket connection = ClientConnection(server->Port(), tls);
        SendText(connection, GetBig + range);

        ASSERT_TRUE(IsOk(ReadHead(connection)));
        EXPECT_EQ(Md5Of(ReadSlowly(connection, BigSize, 0)), Md5Of(bytes));
        ASSERT_EQ(ReadHead(connection).rfind("HTTP/1.1 206 ", 0), 0u);
        const std::string part = ReadSlowly(connection, Last - First + 1, 0);
        EXPECT_EQ(Md5Of(part), Md5Of(bytes.substr(First, Last - First + 1)));

        SendText(connection, HeadBig);
        EXPECT_TRUE(IsOk(ReadHead(connection))) << "the kept connection";
        EXPECT_TRUE(WaitUntil(
            [&] {
                return LinesWith(*server, " 200 " + std::to_string(BigSize) + " ") == 1 &&
                       LinesWith(*server, " 206 " + std::to_string(Last - First + 1) + " ") == 1;
            },
            std::chrono::seconds(20)))
            << ::testing::PrintToString(server->Lines());
        EXPECT_EQ(LinesWith(*server, " cut, "), 0u);
    }
}

// Under a small descriptor limit, downloads held by the pump take their
// descriptors from the room for waiting connections: an idle flood beside
// them leaves a newcomer answered, and downloads beyond what the limit
// allows are refused (503 or closed), never answered as if the file were
// missing nor left hanging.
TEST_F(SlowDownloads, PumpedDescriptorsStayWithinTheLimit)
{
    const auto server = Start(false, {"--threads", "2", "--send-timeout", "60"},
                              {"/usr/bin/prlimit", "--nofile=200:200"});
    ASSERT_NE(server->Port(), 0);
    const std::string started = server->Lines().at(0);
    const size_t count = started.find(" waiting connections");
    ASSERT_NE(count, std::string::npos) << started;
    const size_t room = std::stoul(started.substr(started.rfind(' ', count - 1) + 1));

    // One at a time, so each is in the pump before the next comes.
    std::vector<Poco::Net::StreamSocket> downloads;
    for (int i = 0; i < 50; ++i)
    {
        downloads.push_back(RawConnection(server->Port(), 4096));
        SendText(downloads.back(), GetBig);
        ASSERT_TRUE(IsOk(ReadHead(downloads.back()))) << "download " << i;
    }
    std::vector<Poco::Net::StreamSocket> idle;
    for (size_t i = 0; i < room + 10; ++i)
        idle.push_back(RawConnection(server->Port()));
    EXPECT_TRUE(IsOk(Ask(server->Port(), false, HeadBig))) << "the newcomer";

    std::vector<Poco::Net::StreamSocket> more;
    for (int i = 0; i < 60; ++i)
    {
        more.push_back(RawConnection(server->Port(), 4096));
        SendText(more.back(), GetBig);
    }
    for (auto& connection : more)
    {
        const std::string head = HeadOrClose(connection);
        EXPECT_TRUE(IsOk(head) || head.rfind("HTTP/1.1 503 ", 0) == 0 || head == "closed") << head;
    }

    for (auto* group : {&downloads, &idle, &more})
        for (auto& connection : *group)
            connection.close();
    EXPECT_EQ(LinesWith(*server, "\" 404 "), 0u) << ::testing::PrintToString(server->Lines());
    EXPECT_TRUE(WaitUntil([&] { return IsOk(Ask(server->Port(), false, HeadBig)); },
                          std::chrono::seconds(20)));
    EXPECT_EQ(Fetch(server->Port(), Big).body.size(), bytes.size());
}
} // namespace Quorvel::Testing
