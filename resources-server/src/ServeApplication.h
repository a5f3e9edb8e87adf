#pragma once

#include "resources-server/src/ServeSettings.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Util/ServerApplication.h>

#include <string>
#include <vector>

namespace Quorvel::Tools
{
class RequestLog;

// The `serve` sub-command: an HTTP server with event loops and a thread pool
// on the release folder, running until SIGINT or SIGTERM (SIGQUIT too). A
// connection gets a thread only once its request head has arrived, and only
// when its loop cannot answer it without waiting on the client. Prints one line when it
// listens ("serving FOLDER on http://HOST:PORT", https:// with a
// certificate) and one when it has stopped.
class ServeApplication : public Poco::Util::ServerApplication
{
public:
    explicit ServeApplication(ServeSettings settings);

protected:
    int main(const std::vector<std::string>& arguments) override;

private:
    // A plain socket, or a TLS one when the settings name a certificate.
    // Throws Poco::Exception when the certificate or key cannot be used.
    Poco::Net::ServerSocket MakeSocket() const;
    // MakeSocket's socket bound to the settings' address and listening.
    Poco::Net::ServerSocket ListeningSocket() const;
    // Serves until a stop is asked for; the exit status.
    int Serve(RequestLog& log);
    // The helpers beside the gate (timestamp renewal, dashboard), until the
    // stop; 1 when one of them cannot start.
    int RunUntilStopped(RequestLog& log);

    ServeSettings settings;
};
} // namespace Quorvel::Tools
