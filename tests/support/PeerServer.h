#pragma once

#include "tests/support/TempDir.h"

#include <Poco/Process.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Quorvel::Testing
{
// A server program the tests run as a peer (nginx, tinyproxy): started in
// the foreground on a free 127.0.0.1 port, with a temporary folder of its
// own for its configuration and logs. A peer is a thin configuration of this
// base: its constructor writes what the program needs and calls Start.
// Destruction stops the program (the peer's stop signal, SIGKILL when it
// does not end in time) and then removes the folder. Linux only.
class PeerServer
{
public:
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    uint16_t Port() const { return port; }
    // The peer's own folder; relative paths of its configuration start there.
    const TempDir& Folder() const { return folder; }

protected:
    // Starts and runs the program at `port`, as the peer's configuration says.
    using Launch = std::function<Poco::ProcessHandle(uint16_t port)>;

    // `stopSignal` asks the program to end gracefully.
    explicit PeerServer(int stopSignal);
    ~PeerServer();

    // Launches the program until it accepts connections at its port: a port
    // found free can be taken before the program binds it, so a program that
    // ends at once is tried again on another port, a few times. Throws
    // std::runtime_error("<name> did not start; see <log>") when no attempt
    // gets ready.
    void Start(const std::string& name, const std::string& log, const Launch& launch);

    // True when a program file exists at `binary`.
    static bool Installed(const std::string& binary);

private:
    bool TryStart(const Launch& launch);
    void Stop();

    TempDir folder;
    const int stopSignal;
    uint16_t port = 0;
    std::unique_ptr<Poco::ProcessHandle> process;
};
} // namespace Quorvel::Testing
