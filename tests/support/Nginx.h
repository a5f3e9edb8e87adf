#pragma once

#include "tests/support/PeerServer.h"

#include <cstdint>
#include <string>

namespace Quorvel::Testing
{
// Debian's nginx as a test peer, running the repository's configuration file
// deploy/nginx.conf: the release-site set-up a vendor runs, with only the
// listening address (a free 127.0.0.1 port), one worker and the affinity
// field of this build put in. It is started in the foreground with its
// Folder() as the prefix folder (releases/, logs/, tmp/; no root-owned
// paths). The constructor returns once nginx accepts connections and throws
// std::runtime_error when it cannot be started. Destruction stops it
// gracefully (SIGQUIT), kills it when it does not end in time, and removes
// the folder.
class Nginx : public PeerServer
{
public:
    struct Options
    {
        std::string httpDirectives;   // added at the start of "http { }"
    };

    Nginx();
    explicit Nginx(const Options& options);

    // True when an nginx binary is installed.
    static bool Available();

    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const;
    // The folder nginx serves, the release folder: a file written to
    // WwwRoot() / "f" is at Url("/f").
    std::string WwwRoot() const;
    std::string ErrorLog() const;
    std::string AccessLog() const;

    // The repository's configuration with this run's port, worker count and
    // affinity field; throws std::runtime_error when a line to change is
    // missing from it.
    static std::string Configuration(uint16_t port, const Options& options);
};
} // namespace Quorvel::Testing
