#include "resources-server/src/PendingHeads.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using Tools::PendingHeads;
using Head = PendingHeads::Head;

struct HeadCase
{
    const char* name;
    std::vector<std::string> parts;  // sent one after another
    bool clientCloses;
    bool outOfTime;  // the sweep comes after the head timeout
    Head settled;
    bool partSeen;  // the connection had shown part of a head when it was settled
};

// CTest lists a case by its name, not by its bytes.
void PrintTo(const HeadCase& headCase, std::ostream* out)
{
    *out << headCase.name;
}

class WaitingConnection : public ::testing::TestWithParam<HeadCase>
{
protected:
    void SetUp() override
    {
        client.connect(listener.address());
        ASSERT_TRUE(pending.Add(listener.acceptConnection()));
    }

    // Runs the gate's steps until the connection is settled, or shows part
    // of a head when `untilPartial`; bounded.
    void Drive(bool untilPartial)
    {
        for (int round = 0; round < 500 && settled.empty(); ++round)
        {
            const auto events = polled.poll(Poco::Timespan(0, 10000));
            for (const auto& event : events)
                pending.Look(event.first);
            // An empty poll set does not wait: the bytes in flight need time.
            if (events.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (pending.Sweep(PendingHeads::Clock::now()) && untilPartial)
                return;
        }
    }

    Poco::Net::ServerSocket listener{Poco::Net::SocketAddress("127.0.0.1", 0)};
    Poco::Net::StreamSocket client;
    Poco::Net::PollSet polled;
    std::vector<PendingHeads::Waiting> settled;
    std::vector<Head> heads;
    PendingHeads pending{polled,
                         {std::chrono::seconds(30), 4},
                         [this](PendingHeads::Waiting& item, Head head) {
                             settled.push_back(item);
                             heads.push_back(head);
                         }};
};

TEST_P(WaitingConnection, IsSettledByWhatItSends)
{
    const HeadCase& test = GetParam();
    for (size_t i = 0; i < test.parts.size(); ++i)
    {
        client.sendBytes(test.parts[i].data(), static_cast<int>(test.parts[i].size()));
        Drive(i + 1 < test.parts.size() || test.outOfTime);
    }
    if (test.clientCloses)
    {
        client.close();
        Drive(false);
    }
    if (test.outOfTime)
        pending.Sweep(PendingHeads::Clock::now() + std::chrono::hours(1));

    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0], test.settled);
    EXPECT_EQ(settled[0].seen > 0, test.partSeen);
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionGate, WaitingConnection,
    ::testing::Values(
        HeadCase{"WholeHead", {"GET / HTTP/1.1\r\nHost: a\r\n\r\n"}, false, false,
                 Head::Complete, false},
        HeadCase{"BareNewlines", {"GET / HTTP/1.1\n\n"}, false, false, Head::Complete, false},
        HeadCase{"HeadInThreeParts", {"GET / HT", "TP/1.1\r\nHost: a\r\n", "\r\n"}, false, false,
                 Head::Complete, true},
        HeadCase{"ClosedBeforeAByte", {}, true, false, Head::Closed, false},
        // The bytes it left still wait to be read, so nothing shows the close.
        HeadCase{"ClosedWithPartOfAHeadWaitsOutItsTime", {"GET / HT"}, true, true, Head::None,
                 true},
        HeadCase{"TooLarge",
                 {"GET /" + std::string(PendingHeads::MaxHeadBytes / 2, 'a'),
                  std::string(PendingHeads::MaxHeadBytes / 2, 'a')},
                 false, false, Head::TooLarge, true},
        HeadCase{"PartOfAHeadOutOfTime", {"GET / HT"}, false, true, Head::None, true},
        HeadCase{"SilentOutOfTime", {}, false, true, Head::None, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Drives the gate's steps, bounded, until `done`.
template <typename Done>
void DriveUntil(Poco::Net::PollSet& polled, PendingHeads& pending, Done done)
{
    for (int round = 0; round < 500 && !done(); ++round)
    {
        for (const auto& event : polled.poll(Poco::Timespan(0, 10000)))
            pending.Look(event.first);
        pending.Sweep(PendingHeads::Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// When the room is full the connection idle longest makes way; one that has
// shown part of a head keeps its place, and with no idle one left the
// newcomer is refused.
TEST(PendingHeads, TheLongestIdleMakesWayWhenFull)
{
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::PollSet polled;
    std::vector<std::pair<const Poco::Net::SocketImpl*, Head>> settled;
    PendingHeads pending(polled, {std::chrono::seconds(30), 3},
                         [&](PendingHeads::Waiting& item, Head head) {
                             settled.emplace_back(item.socket.impl(), head);
                         });
    std::vector<Poco::Net::StreamSocket> clients, served;
    for (int i = 0; i < 3; ++i)
    {
        clients.emplace_back(listener.address());
        served.push_back(listener.acceptConnection());
        ASSERT_TRUE(pending.Add(served.back()));
    }
    clients[0].sendBytes("GET / HT", 8);
    DriveUntil(polled, pending, [&] { return pending.Sweep(PendingHeads::Clock::now()); });

    for (int i = 3; i < 6; ++i)
    {
        clients.emplace_back(listener.address());
        served.push_back(listener.acceptConnection());
        EXPECT_TRUE(pending.Add(served.back())) << "newcomer " << i;
    }
    using Settled = std::pair<const Poco::Net::SocketImpl*, Head>;
    EXPECT_EQ(settled, (std::vector<Settled>{{served[1].impl(), Head::Evicted},
                                             {served[2].impl(), Head::Evicted},
                                             {served[3].impl(), Head::Evicted}}));

    clients[4].sendBytes("GET / HT", 8);
    clients[5].sendBytes("GET / HT", 8);
    // Twenty rounds of the gate: time for both partial heads to be seen.
    DriveUntil(polled, pending, [rounds = 0]() mutable { return ++rounds > 20; });
    clients.emplace_back(listener.address());
    EXPECT_FALSE(pending.Add(listener.acceptConnection()));
    EXPECT_EQ(settled.size(), 3u);
}

// When the room shrinks (descriptors taken elsewhere), the idle connections
// beyond it go at once, longest idle first; one with part of a head stays,
// and newcomers are refused until the room grows again.
TEST(PendingHeads, AShrunkenRoomEvictsTheLongestIdleAtOnce)
{
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::PollSet polled;
    std::vector<std::pair<const Poco::Net::SocketImpl*, Head>> settled;
    PendingHeads pending(polled, {std::chrono::seconds(30), 4},
                         [&](PendingHeads::Waiting& item, Head head) {
                             settled.emplace_back(item.socket.impl(), head);
                         });
    std::vector<Poco::Net::StreamSocket> clients, served;
    for (int i = 0; i < 4; ++i)
    {
        clients.emplace_back(listener.address());
        served.push_back(listener.acceptConnection());
        ASSERT_TRUE(pending.Add(served.back()));
    }
    clients[2].sendBytes("GET / HT", 8);
    DriveUntil(polled, pending, [&] { return pending.Sweep(PendingHeads::Clock::now()); });

    pending.SetRoom(1);
    using Settled = std::pair<const Poco::Net::SocketImpl*, Head>;
    EXPECT_EQ(settled, (std::vector<Settled>{{served[0].impl(), Head::Evicted},
                                             {served[1].impl(), Head::Evicted},
                                             {served[3].impl(), Head::Evicted}}));
    clients.emplace_back(listener.address());
    EXPECT_FALSE(pending.Add(listener.acceptConnection()));

    pending.SetRoom(2);
    clients.emplace_back(listener.address());
    EXPECT_TRUE(pending.Add(listener.acceptConnection()));
    EXPECT_EQ(settled.size(), 3u);
}

// A connection comes back from a server thread with the start of its next
// head taken from it already: the rest completes it.
TEST(PendingHeads, BytesTakenAlreadyCountTowardsTheHead)
{
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::PollSet polled;
    std::vector<PendingHeads::Waiting> settled;
    std::vector<Head> heads;
    PendingHeads pending(polled, {std::chrono::seconds(30), 4},
                         [&](PendingHeads::Waiting& item, Head head) {
                             settled.push_back(item);
                             heads.push_back(head);
                         });
    Poco::Net::StreamSocket client(listener.address());
    ASSERT_TRUE(pending.Add(listener.acceptConnection(), "GET / HTTP/1.1\r\nHost: a\r"));

    client.sendBytes("\n", 1);
    DriveUntil(polled, pending, [&] { return !heads.empty(); });
    client.sendBytes("\r\n", 2);
    DriveUntil(polled, pending, [&] { return !heads.empty(); });

    ASSERT_EQ(heads, std::vector<Head>{Head::Complete});
    EXPECT_EQ(settled[0].held, "GET / HTTP/1.1\r\nHost: a\r");
}
} // namespace
} // namespace Quorvel::Testing
