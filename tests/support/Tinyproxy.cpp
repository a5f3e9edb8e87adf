#include "tests/support/Tinyproxy.h"

#include "tests/support/TempDir.h"

#include <Poco/Process.h>

#include <csignal>

namespace Quorvel::Testing
{
namespace
{
const char* const TinyproxyBinary = "/usr/bin/tinyproxy";

// No ConnectPort line: CONNECT may reach any port (the test servers' are
// ephemeral). LogLevel Connect writes one line per connection and request.
std::string Config(const std::string& dir, uint16_t port, const Tinyproxy::Options& options)
{
    std::string config = "Port " + std::to_string(port) +
                         "\nListen 127.0.0.1\nBindSame no\nTimeout 30\nMaxClients 64\n"
                         "Allow 127.0.0.1\nLogFile \"" + dir + "/tinyproxy.log\"\n"
                         "LogLevel Connect\nDisableViaHeader Yes\n";
    if (!options.user.empty())
        config += "BasicAuth " + options.user + " " + options.password + "\n";
    return config;
}
} // namespace

Tinyproxy::Tinyproxy() : Tinyproxy(Options{}) {}

Tinyproxy::Tinyproxy(const Options& options) : PeerServer(SIGTERM)
{
    const std::string dir = Folder().Path().string();
    Start("tinyproxy", dir + "/tinyproxy.log", [dir, options](uint16_t port) {
        WriteFile(dir + "/tinyproxy.conf", Config(dir, port, options));
        // Its start-up lines go to standard error before it opens its log.
        return Poco::Process::launch(
            "/bin/sh", {"-c", std::string("exec ") + TinyproxyBinary + " -d -c \"$0\" 2>/dev/null",
                        dir + "/tinyproxy.conf"});
    });
}

bool Tinyproxy::Available()
{
    return Installed(TinyproxyBinary);
}

std::string Tinyproxy::Url(const std::string& userInfo) const
{
    return "http://" + (userInfo.empty() ? "" : userInfo + "@") + "127.0.0.1:" +
           std::to_string(Port());
}

std::string Tinyproxy::Log() const
{
    return ReadFile(Folder() / "tinyproxy.log");
}

size_t Tinyproxy::RequestCount() const
{
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find("]: Request ("); at != std::string::npos;
         at = log.find("]: Request (", at + 1))
        ++count;
    return count;
}
} // namespace Quorvel::Testing
