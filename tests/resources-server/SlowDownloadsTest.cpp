// Many downloads whose clients take the body slowly or not at all, against
// the real server with two threads: they hold no thread, so other clients
// are answered meanwhile and the server's thread count stays as it was.

#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/RawConnection.h"
#include "tests/resources-server/support/ReleaseFixture.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
constexpr int64_t BigSize = 12 * 1024 * 1024;
const std::string Big = "/files/BIG/1.0/big.exe";
const std::string GetBig = "GET " + Big + " HTTP/1.1\r\nHost: a\r\n\r\n";

int ThreadsOf(const ServerProcess& server)
{
    const boost::filesystem::path tasks = "/proc/" + std::to_string(server.Pid()) + "/task";
    return static_cast<int>(std::distance(boost::filesystem::directory_iterator(tasks),
                                          boost::filesystem::directory_iterator()));
}

// A client that takes the body a little at a time: what it got.
std::string ReadSlowly(Poco::Net::StreamSocket& socket, int64_t size)
{
    std::string body;
    char buffer[65536];
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    for (int n; static_cast<int64_t>(body.size()) < size &&
                (n = socket.receiveBytes(buffer, sizeof buffer)) > 0;)
    {
        body.append(buffer, static_cast<size_t>(n));
        if (body.size() % (1024 * 1024) < sizeof buffer)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

class SlowDownloads : public ReleaseFixture
{
protected:
    void SetUp() override
    {
        bytes = SomeBytes(BigSize, 5);
        WriteFile(temp / "big.exe", bytes);
        MustPublish("BIG", "1.0", temp / "big.exe");
    }

    std::string bytes;
};
} // namespace

TEST_F(SlowDownloads, HoldNoThreadAndLeaveOtherRequestsAnswered)
{
    // A send timeout far beyond the test's waits: a download that held a
    // thread would hold it throughout.
    ServerProcess server(Folder(), {"--threads", "2", "--send-timeout", "60"});
    ASSERT_NE(server.Port(), 0);
    const int threadsBefore = ThreadsOf(server);

    constexpr int Stalled = 50;
    std::vector<Poco::Net::StreamSocket> stalled;
    for (int i = 0; i < Stalled; ++i)
    {
        stalled.push_back(RawConnection(server.Port(), 4096));
        SendText(stalled.back(), GetBig);
    }
    Poco::Net::StreamSocket slow = RawConnection(server.Port(), 4096);
    SendText(slow, GetBig);

    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(Fetch(server.Port(), "/files/BIG/1.0/big.exe", {}, "HEAD").status, 200)
            << "round " << round;
    for (auto& connection : stalled)
        ASSERT_EQ(ReadHead(connection).rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_LE(ThreadsOf(server), threadsBefore) << "a thread per download";
    EXPECT_EQ(LinesWith(server, "\"" + GetBig.substr(0, GetBig.find('\r'))), 0u)
        << "a line before its transfer ended";

    // The slow client gets the whole body, then another answer on the
    // same connection.
    ASSERT_EQ(ReadHead(slow).rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_TRUE(ReadSlowly(slow, BigSize) == bytes) << "the body differs";
    ASSERT_TRUE(WaitUntil([&] { return LinesWith(server, " 200 " + std::to_string(BigSize) + " ") == 1; },
                          std::chrono::seconds(20)));
    SendText(slow, "HEAD " + Big + " HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(ReadHead(slow).rfind("HTTP/1.1 200 ", 0), 0u) << "the kept connection";

    // Stalled clients that go are cut at once, each with its line.
    for (auto& connection : stalled)
        connection.close();
    EXPECT_TRUE(WaitUntil([&] { return LinesWith(server, "cut, announced " + std::to_string(BigSize)) ==
                                       static_cast<size_t>(Stalled); },
                          std::chrono::seconds(20)))
        << ::testing::PrintToString(server.Lines());
    EXPECT_EQ(Fetch(server.Port(), Big).body.size(), bytes.size());
}
} // namespace Quorvel::Testing
