#include "Nginx.h"

#include "Polling.h"
#include "Ports.h"

#include <Poco/File.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace Quorvel::Testing
{
namespace
{
const char* const NginxBinary = "/usr/sbin/nginx";
constexpr int StartAttempts = 5;
constexpr auto PollInterval = std::chrono::milliseconds(20);
constexpr auto ReadyLimit = std::chrono::seconds(5);
constexpr auto StopLimit = std::chrono::seconds(5);

std::string Config(const std::string& dir, uint16_t port, const Nginx::Options& options)
{
    const std::string tmp = dir + "/tmp";
    return "daemon off;\nworker_processes 1;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
           "/error.log info;\nevents { worker_connections 256; }\nhttp {\n  access_log " + dir +
           "/access.log;\n  default_type application/octet-stream;\n  sendfile on;\n"
           "  client_body_temp_path " + tmp + "/body;\n  proxy_temp_path " + tmp + "/proxy;\n"
           "  fastcgi_temp_path " + tmp + "/fastcgi;\n  uwsgi_temp_path " + tmp + "/uwsgi;\n"
           "  scgi_temp_path " + tmp + "/scgi;\n" + options.httpDirectives +
           "\n  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + dir +
           "/www;\n" + options.serverDirectives + "\n  }\n}\n";
}
} // namespace

Nginx::Nginx() : Nginx(Options{}) {}

Nginx::Nginx(const Options& options)
{
    boost::filesystem::create_directories(folder.Path() / "www");
    boost::filesystem::create_directories(folder.Path() / "tmp");
    // A port found free can be taken before nginx binds it: try again then.
    for (int attempt = 0; attempt < StartAttempts; ++attempt)
        if (TryStart(options))
            return;
    throw std::runtime_error("nginx did not start; see " + ErrorLog());
}

Nginx::~Nginx()
{
    Stop();
}

bool Nginx::Available()
{
    return Poco::File(NginxBinary).exists();
}

std::string Nginx::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string Nginx::WwwRoot() const
{
    return folder / "www";
}

std::string Nginx::ErrorLog() const
{
    return folder / "error.log";
}

bool Nginx::TryStart(const Options& options)
{
    port = FreeLoopbackPort();
    const std::string dir = folder.Path().string();
    WriteFile(dir + "/nginx.conf", Config(dir, port, options));
    process = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch(
        NginxBinary, {"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"}));
    bool ended = false;
    const bool ready = WaitUntil(
        [&] {
            ended = process->tryWait() != -1;
            return ended || AcceptsConnections(port);
        },
        ReadyLimit, PollInterval);
    if (ended)
    {
        process.reset();
        return false;
    }
    if (!ready)
        Stop();
    return ready;
}

void Nginx::Stop()
{
    if (!process)
        return;
    // SIGQUIT lets the master finish its worker before it exits.
    ::kill(process->id(), SIGQUIT);
    if (!WaitUntil([&] { return process->tryWait() != -1; }, StopLimit, PollInterval))
    {
        Poco::Process::kill(*process);
        process->wait();
    }
    process.reset();
}
} // namespace Quorvel::Testing
