// Clients that have not sent a whole request head, against the real server
// with few threads: they hold none of them, so others are answered meanwhile.

#include "tests/resources-server/support/ClientConnection.h"
#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/RawConnection.h"
#include "tests/resources-server/support/ReleaseFixture.h"


#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
const std::string Installer = "/files/ABC/1.0/setup.exe";
const std::string WholeHead = "HEAD " + Installer + " HTTP/1.1\r\nHost: a\r\n\r\n";

class Gate : public ReleaseFixture
{
protected:
    void SetUp() override { MustPublish("ABC", "1.0", MakeInstaller("setup.exe", 5000)); }

    // A server with two threads and a head timeout far beyond any wait of
    // the test's: a connection that held a thread would hold it throughout.
    std::unique_ptr<ServerProcess> Start(bool tls, const std::vector<std::string>& launcher = {},
                                         const std::string& headTimeout = "60")
    {
        std::vector<std::string> options{"--threads", "2", "--head-timeout", headTimeout};
        return StartServerProcess(Folder(), tls, options, launcher);
    }
};

Poco::Net::SocketAddress Loopback(uint16_t port)
{
    return Poco::Net::SocketAddress("127.0.0.1", port);
}

Poco::Net::StreamSocket Connect(uint16_t port, bool tls)
{
    return ClientConnection(port, tls);
}

void Send(Poco::Net::StreamSocket& socket, const std::string& text)
{
    socket.sendBytes(text.data(), static_cast<int>(text.size()));
}

// Whether the server has closed the connection (a reset counts too).
bool Ended(Poco::Net::StreamSocket& connection)
{
    try
    {
        char byte = 0;
        return connection.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ) &&
               connection.receiveBytes(&byte, 1) == 0;
    }
    catch (const Poco::Exception&)
    {
        return true;
    }
}

bool IsOk(const std::string& head)
{
    return head.rfind("HTTP/1.1 200 ", 0) == 0;
}

// Each client sends a request and the start of the next one; the server
// answers the first and keeps the start for when the rest comes.
TEST_F(Gate, PartialPipelinedHeadsHoldNoThread)
{
    for (const bool tls : {false, true})
    {
        SCOPED_TRACE(tls ? "https" : "http");
        const auto server = Start(tls);
        std::vector<Poco::Net::StreamSocket> pipelining;
        for (int i = 0; i < 6; ++i)
        {
            pipelining.push_back(Connect(server->Port(), tls));
            Send(pipelining.back(), WholeHead + "HEAD " + Installer + " HT");
        }
        for (auto& connection : pipelining)
            EXPECT_TRUE(IsOk(ReadHead(connection)));

        Poco::Net::StreamSocket other = Connect(server->Port(), tls);
        Send(other, WholeHead);
        EXPECT_TRUE(IsOk(ReadHead(other))) << "a client was kept waiting";

        for (auto& connection : pipelining)
        {
            Send(connection, "TP/1.1\r\nHost: a\r\n\r\n");
            EXPECT_TRUE(IsOk(ReadHead(connection))) << "the kept start of a head was lost";
        }
    }
}

// A kept connection goes back to the gate between requests; over TLS the
// gate reads the next request itself, often as soon as it takes it back.
TEST_F(Gate, KeptConnectionsAreServedRequestAfterRequest)
{
    for (const bool tls : {false, true})
    {
        SCOPED_TRACE(tls ? "https" : "http");
        const auto server = Start(tls);
        Poco::Net::StreamSocket kept = Connect(server->Port(), tls);
        int answered = 0;
        for (int i = 0; i < 200 && answered == i; ++i)
        {
            Send(kept, WholeHead);
            answered += IsOk(ReadHead(kept)) ? 1 : 0;
        }
        EXPECT_EQ(answered, 200);
        EXPECT_EQ(server->Stop("TERM"), 0);
    }
}

// Clients that send the first bytes of a TLS handshake and no more.
TEST_F(Gate, SlowTlsHandshakesHoldNoThread)
{
    const auto server = Start(true);
    std::vector<Poco::Net::StreamSocket> slow;
    for (int i = 0; i < 6; ++i)
    {
        slow.emplace_back(Loopback(server->Port()));
        // A handshake record's header announcing a ClientHello of 512 bytes.
        Send(slow.back(), std::string("\x16\x03\x01\x02\x00\x01", 6));
    }
    Poco::Net::StreamSocket other = Connect(server->Port(), true);
    Send(other, WholeHead);
    EXPECT_TRUE(IsOk(ReadHead(other)));
}

// The waiting room follows the descriptor limit; when it is full the
// connections idle longest are closed first, and a newcomer is answered.
TEST_F(Gate, AnIdleFloodEvictsTheOldestIdleConnections)
{
    const auto server = Start(false, {"/usr/bin/prlimit", "--nofile=200:200"});
    const std::string started = server->Lines().at(0);
    const size_t count = started.find(" waiting connections");
    ASSERT_NE(count, std::string::npos) << started;
    const size_t room = std::stoul(started.substr(started.rfind(' ', count - 1) + 1));
    ASSERT_LT(room, 200u) << started;

    constexpr size_t Beyond = 10;
    std::vector<Poco::Net::StreamSocket> idle;
    for (size_t i = 0; i < room + Beyond; ++i)
        idle.emplace_back(Loopback(server->Port()));
    const Fetched answer = Fetch(server->Port(), Installer);
    EXPECT_EQ(answer.status, 200);

    // The newcomer took the place of one more. The closes were sent before
    // the answer; a moment lets them arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<bool> closed;
    for (auto& connection : idle)
    {
        closed.push_back(Ended(connection));
    }
    std::vector<bool> expected(idle.size(), false);
    std::fill(expected.begin(), expected.begin() + Beyond + 1, true);
    EXPECT_EQ(closed, expected);
}
} // namespace
} // namespace Quorvel::Testing
