#include "tests/support/Tinyproxy.h"

#include "tests/support/Ports.h"
#include "tests/support/ServerProcess.h"

#include <Poco/File.h>

#include <csignal>
#include <stdexcept>

namespace Quorvel::Testing
{
namespace
{
const char* const TinyproxyBinary = "/usr/bin/tinyproxy";
constexpr int StartAttempts = 5;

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

Tinyproxy::Tinyproxy(const Options& options)
{
    // A port found free can be taken before tinyproxy binds it: try again then.
    for (int attempt = 0; attempt < StartAttempts; ++attempt)
        if (TryStart(options))
            return;
    throw std::runtime_error("tinyproxy did not start; see " + (folder / "tinyproxy.log"));
}

Tinyproxy::~Tinyproxy()
{
    Stop();
}

bool Tinyproxy::Available()
{
    return Poco::File(TinyproxyBinary).exists();
}

std::string Tinyproxy::Url(const std::string& userInfo) const
{
    return "http://" + (userInfo.empty() ? "" : userInfo + "@") + "127.0.0.1:" +
           std::to_string(port);
}

std::string Tinyproxy::Log() const
{
    return ReadFile(folder / "tinyproxy.log");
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

bool Tinyproxy::TryStart(const Options& options)
{
    port = FreeLoopbackPort();
    const std::string dir = folder.Path().string();
    WriteFile(dir + "/tinyproxy.conf", Config(dir, port, options));
    // Its start-up lines go to standard error before it opens its log.
    process = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch(
        "/bin/sh", {"-c", std::string("exec ") + TinyproxyBinary + " -d -c \"$0\" 2>/dev/null",
                    dir + "/tinyproxy.conf"}));
    return AwaitListening(process, port, SIGTERM);
}

void Tinyproxy::Stop()
{
    StopServer(process, SIGTERM);
}
} // namespace Quorvel::Testing
