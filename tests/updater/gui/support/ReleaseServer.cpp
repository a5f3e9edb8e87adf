#include "tests/updater/gui/support/ReleaseServer.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <chrono>
#include <sstream>

namespace Quorvel::Testing
{
std::string ReleaseServer::ResourcesRoute(const std::string& sku) const
{
    return "/api/resources/soft/" + sku + "/windows/latest";
}

std::string ReleaseServer::InstallerRoute(const Release& release) const
{
    return "/files/" + release.installerName;
}

std::string ReleaseServer::Host() const
{
    return "127.0.0.1:" + std::to_string(server.Port());
}

std::string ReleaseServer::Answer(const Release& release) const
{
    // A checksum or size that is set goes out as it stands, even when it disagrees with the bytes,
    // so a test can announce a wrong one. A size of 0 is sent as 0.
    const std::string checksum = release.checksum.empty() ? Md5Of(release.installer)
                                                          : release.checksum;
    const int64_t size =
        release.size < 0 ? static_cast<int64_t>(release.installer.size()) : release.size;
    std::ostringstream json;
    json << "{\"resources\": [{"
         << "\"product_sku\": \"" << release.sku << "\", "
         << "\"name\": \"" << release.sku << "\", "
         << "\"permalink\": \"" << server.Url(InstallerRoute(release)) << "\", "
         << "\"version\": \"" << release.version << "\", "
         << "\"resources_site_link\": \"" << server.Url("/products/" + release.sku) << "\", "
         << "\"platform_min_version\": \"" << release.platformMinVersion << "\", "
         << "\"size\": " << size << ", "
         << "\"checksum\": \"" << checksum << "\"}]}";
    return json.str();
}

void ReleaseServer::Publish(const Release& release)
{
    server.Serve(ResourcesRoute(release.sku),
                 Response{200, Answer(release), {{"Content-Type", "application/json"}}});
}

void ReleaseServer::Publish(const Release& release, std::function<bool()> ready)
{
    const Response answer{200, Answer(release), {{"Content-Type", "application/json"}}};
    server.Serve(ResourcesRoute(release.sku),
                 [this, answer, ready](Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& out) {
                     // 6000 rounds of 10 ms make the 60 s, after which the answer goes out even if
                     // `ready` never held. When Pause returns false the handler leaves without
                     // sending it.
                     for (int i = 0; i < 6000 && !ready(); ++i)
                     {
                         if (!server.Pause(std::chrono::milliseconds(10)))
                             return;
                     }
                     SendResponse(out, answer);
                 });
}

void ReleaseServer::PublishNothing(const std::string& sku)
{
    server.Serve(ResourcesRoute(sku),
                 Response{200, "{\"resources\": []}", {{"Content-Type", "application/json"}}});
}

void ReleaseServer::ServeInstaller(const Release& release)
{
    server.ServeFile(InstallerRoute(release), release.installer);
}

std::string InstallerScript(const std::string& marker, int exitCode)
{
    // The quotes keep a marker path with spaces whole, so the path itself must hold no single
    // quote.
    return "#!/bin/sh\necho \"$@\" >> '" + marker + "'\nexit " + std::to_string(exitCode) + "\n";
}
} // namespace Quorvel::Testing
