#pragma once

#include "TempDir.h"

#include <Poco/Process.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Quorvel::Testing
{
// Debian's nginx as a test peer: started in the foreground with a prefix,
// configuration, logs and www root in a temporary folder of its own (no
// root-owned paths), listening on a free 127.0.0.1 port. The constructor
// returns once nginx accepts connections and throws std::runtime_error when it
// cannot be started. Destruction stops it gracefully (SIGQUIT), kills it when
// it does not end in time, and removes the folder.
class Nginx
{
public:
    struct Options
    {
        std::string httpDirectives;   // added inside "http { }"
        std::string serverDirectives; // added inside "server { }"
    };

    Nginx();
    explicit Nginx(const Options& options);
    ~Nginx();
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    // True when an nginx binary is installed.
    static bool Available();

    uint16_t Port() const { return port; }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const;
    // The folder nginx serves: a file written to WwwRoot() / "f" is at Url("/f").
    const TempDir& Folder() const { return folder; }
    std::string WwwRoot() const;
    std::string ErrorLog() const;

private:
    bool TryStart(const Options& options);
    void Stop();

    TempDir folder;
    uint16_t port = 0;
    std::unique_ptr<Poco::ProcessHandle> process;
};
} // namespace Quorvel::Testing
