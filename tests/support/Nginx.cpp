#include "tests/support/Nginx.h"

#include "tests/support/TempDir.h"

#include "common/BuildSettings.h"

#include <Poco/Process.h>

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

const std::string ConfigurationFile = std::string(TEST_SOURCE_DIR) + "/../deploy/nginx.conf";

// nginx's variable for a request field: "$http_" + the name in lower case
// with '-' as '_'.
std::string FieldVariable(std::string field)
{
    // Taking unsigned char keeps std::tolower within its valid range. "X-QV-Channel" becomes
    // "$http_x_qv_channel".
    std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) {
        return c == '-' ? '_' : static_cast<char>(std::tolower(c));
    });
    return "$http_" + field;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // A missing text throws, so a changed nginx.conf is noticed instead of running unadapted.
    if (text.find(from) == std::string::npos)
        throw std::runtime_error(ConfigurationFile + " has no '" + from + "'");
    // The search goes on behind the replacement, as that may contain the searched text: the "http
    // {" line is replaced by itself plus directives and would otherwise match forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

Nginx::Nginx() : Nginx(Options{}) {}

std::string Nginx::Configuration(uint16_t port, const Options& options)
{
    std::string text = ReadFile(ConfigurationFile);
    // The line breaks and indentation in the pattern make it match the whole line alone.
    ReplaceAll(text, "\n        listen 80;\n",
               "\n        listen 127.0.0.1:" + std::to_string(port) + ";\n");
    // Many tests run at once; one worker each is plenty.
    ReplaceAll(text, "\nworker_processes auto;\n", "\nworker_processes 1;\n");
    ReplaceAll(text, "$http_x_qv_channel", FieldVariable(BuildSettings::AffinityField));
    ReplaceAll(text, "\"X-QV-Channel\"", std::string("\"") + BuildSettings::AffinityField + "\"");
    // Inserted last, so the replacements above leave the caller's directives untouched.
    ReplaceAll(text, "\nhttp {\n", "\nhttp {\n" + options.httpDirectives + "\n");
    return text;
}

// SIGQUIT lets the master finish its worker before it exits.
Nginx::Nginx(const Options& options) : PeerServer(SIGQUIT)
{
    for (const char* sub : {"releases", "logs", "tmp"})
        boost::filesystem::create_directories(Folder().Path() / sub);
    const std::string dir = Folder().Path().string();
    Start("nginx", ErrorLog(), [this, dir, options](uint16_t port) {
        WriteFile(dir + "/nginx.conf", Configuration(port, options));
        return Poco::Process::launch(NginxBinary, {"-p", dir + "/", "-c", dir + "/nginx.conf",
                                                   "-e", ErrorLog(), "-g", "daemon off;"});
    });
}

bool Nginx::Available()
{
    return Installed(NginxBinary);
}

std::string Nginx::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

std::string Nginx::WwwRoot() const
{
    return Folder() / "releases";
}

std::string Nginx::ErrorLog() const
{
    return Folder() / "logs/error.log";
}

std::string Nginx::AccessLog() const
{
    return Folder() / "logs/access.log";
}
} // namespace Quorvel::Testing
