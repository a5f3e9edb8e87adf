#pragma once

#include "resources-server/src/ReleaseControlSettings.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <memory>
#include <string>

namespace Poco::Net
{
class HTTPServer;
}

namespace Quorvel::Tools
{
// The release dashboard on a port of its own: GET / with the token, as
// "?token=TOKEN" or "Authorization: Bearer TOKEN", answers DashboardPage for
// the folder and the report file; anything else 401 or 404. A few threads;
// nothing of it touches the release requests.
class DashboardServer
{
public:
    DashboardServer(DashboardSettings settings, boost::filesystem::path folder,
                    boost::filesystem::path reports, std::function<void(const std::string&)> log);
    ~DashboardServer();
    // False with the reason when the token cannot be read or the port not taken.
    bool Start(std::string& error);
    void Stop();
    // The address it listens on, "HOST:PORT".
    std::string Address() const;

private:
    const DashboardSettings settings;
    const boost::filesystem::path folder;
    const boost::filesystem::path reports;
    const std::function<void(const std::string&)> log;
    std::unique_ptr<Poco::Net::HTTPServer> server;
};

// The token of a token file: its first line without surrounding blanks;
// empty when the file cannot be read or the token is shorter than 16 characters.
std::string ReadDashboardToken(const std::string& file);
} // namespace Quorvel::Tools
