#include "tests/support/PeerServer.h"

#include "tests/support/Ports.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

namespace Quorvel::Testing
{
namespace
{
// Python's small HTTP server as a peer that ends at once for its first
// `failures` launches, as a program does whose port was taken meanwhile.
class FlakyPeer : public PeerServer
{
public:
    explicit FlakyPeer(int failures) : PeerServer(SIGTERM)
    {
        const std::string log = Folder() / "peer.log";
        Start("the peer", log, [this, failures, log](uint16_t port) {
            ++launches;
            if (launches <= failures)
                return Poco::Process::launch("/bin/sh", {"-c", "exit 1"});
            Poco::ProcessHandle handle = Poco::Process::launch(
                "/bin/sh",
                {"-c", "exec python3 -m http.server --bind 127.0.0.1 \"$0\" "
                       "--directory \"$1\" 2>\"$2\"",
                 std::to_string(port), Folder().Path().string(), log});
            pid = handle.id();
            return handle;
        });
    }

    int launches = 0;
    Poco::ProcessHandle::PID pid = 0;  // of the last launch
};

TEST(PeerServer, APeerThatEndsAtOnceIsStartedAgainOnAnotherPort)
{
    FlakyPeer peer(2);

    EXPECT_EQ(peer.launches, 3);
    EXPECT_TRUE(AcceptsConnections(peer.Port()));
}

TEST(PeerServer, APeerThatNeverStaysUpIsReportedWithItsLog)
{
    try
    {
        FlakyPeer peer(1000);
        ADD_FAILURE() << "started";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()).rfind("the peer did not start; see ", 0), 0u)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("peer.log"), std::string::npos) << error.what();
    }
}

TEST(PeerServer, DestructionStopsThePeer)
{
    Poco::ProcessHandle::PID pid = 0;
    {
        FlakyPeer peer(0);
        pid = peer.pid;
        ASSERT_TRUE(AcceptsConnections(peer.Port()));
    }
    // The program itself, not its port: a test beside this one may take
    // the port as soon as it is free.
    EXPECT_FALSE(Poco::Process::isRunning(pid));
}
} // namespace
} // namespace Quorvel::Testing
