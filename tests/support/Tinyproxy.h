#pragma once

#include "tests/support/PeerServer.h"

#include <cstdint>
#include <string>

namespace Quorvel::Testing
{
// Debian's tinyproxy as a test peer: started in the foreground with its
// configuration and log in a temporary folder of its own, listening on a free
// 127.0.0.1 port and serving 127.0.0.1 only. It tunnels CONNECT to any port.
// The constructor returns once it accepts connections and throws
// std::runtime_error when it cannot be started; destruction stops it
// (SIGTERM, then SIGKILL when it does not end in time).
class Tinyproxy : public PeerServer
{
public:
    struct Options
    {
        std::string user; // not empty: Basic authentication with user and password
        std::string password;
    };

    Tinyproxy();
    explicit Tinyproxy(const Options& options);

    static bool Available();

    // "http://[USERINFO@]127.0.0.1:PORT"; the user-info is written as given.
    std::string Url(const std::string& userInfo = "") const;
    // Its log so far: one "Request (file descriptor N): METHOD TARGET HTTP/1.1"
    // line per request it was sent, CONNECT included.
    std::string Log() const;
    // How many requests the log shows.
    size_t RequestCount() const;
};
} // namespace Quorvel::Testing
