#include "tests/support/Nginx.h"

#include "tests/support/Ports.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include "common/BuildSettings.h"

#include <Poco/File.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <stdexcept>

namespace Quorvel::Testing
{
namespace
{
const char* const NginxBinary = "/usr/sbin/nginx";
constexpr int StartAttempts = 5;

const std::string ConfigurationFile = std::string(TEST_SOURCE_DIR) + "/../deploy/nginx.conf";

// nginx's variable for a request field: "$http_" + the name in lower case
// with '-' as '_'.
std::string FieldVariable(std::string field)
{
    std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) {
        return c == '-' ? '_' : static_cast<char>(std::tolower(c));
    });
    return "$http_" + field;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (text.find(from) == std::string::npos)
        throw std::runtime_error(ConfigurationFile + " has no '" + from + "'");
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

Nginx::Nginx() : Nginx(Options{}) {}

std::string Nginx::Configuration(uint16_t port, const Options& options)
{
    std::string text = ReadFile(ConfigurationFile);
    ReplaceAll(text, "\n        listen 80;\n",
               "\n        listen 127.0.0.1:" + std::to_string(port) + ";\n");
    // Many tests run at once; one worker each is plenty.
    ReplaceAll(text, "\nworker_processes auto;\n", "\nworker_processes 1;\n");
    ReplaceAll(text, "$http_x_qv_channel", FieldVariable(BuildSettings::AffinityField));
    ReplaceAll(text, "\"X-QV-Channel\"", std::string("\"") + BuildSettings::AffinityField + "\"");
    ReplaceAll(text, "\nhttp {\n", "\nhttp {\n" + options.httpDirectives + "\n");
    return text;
}

Nginx::Nginx(const Options& options)
{
    for (const char* sub : {"releases", "logs", "tmp"})
        boost::filesystem::create_directories(folder.Path() / sub);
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
    return folder / "releases";
}

std::string Nginx::ErrorLog() const
{
    return folder / "logs/error.log";
}

std::string Nginx::AccessLog() const
{
    return folder / "logs/access.log";
}

bool Nginx::TryStart(const Options& options)
{
    port = FreeLoopbackPort();
    const std::string dir = folder.Path().string();
    WriteFile(dir + "/nginx.conf", Configuration(port, options));
    process = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch(
        NginxBinary,
        {"-p", dir + "/", "-c", dir + "/nginx.conf", "-e", ErrorLog(), "-g", "daemon off;"}));
    return AwaitListening(process, port, SIGQUIT);
}

void Nginx::Stop()
{
    // SIGQUIT lets the master finish its worker before it exits.
    StopServer(process, SIGQUIT);
}
} // namespace Quorvel::Testing
