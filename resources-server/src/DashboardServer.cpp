#include "resources-server/src/DashboardServer.h"

#include "resources-server/src/DashboardPage.h"
#include "resources-server/src/LiveAnswers.h"
#include "resources-server/src/ReportStore.h"

#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/URI.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/path.hpp>

#include <ctime>
#include <fstream>

namespace Quorvel::Tools
{
namespace
{
using Poco::Net::HTTPResponse;

bool SameText(const std::string& a, const std::string& b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::vector<DashboardRelease> LiveReleases(const boost::filesystem::path& folder)
{
    std::vector<DashboardRelease> releases;
    const ReleaseLayout layout(folder);
    for (const LiveAnswer& answer : FindLiveAnswers(layout))
    {
        std::string json;
        std::string error;
        EntryFacts facts;
        if (!ReadLiveEntry(answer, json, facts, error))
            continue;
        releases.push_back({answer.sku, answer.channel, facts.version, facts.rolloutShare,
                            facts.rolloutHalted});
    }
    return releases;
}

class PageHandler : public Poco::Net::HTTPRequestHandler
{
public:
    PageHandler(const std::string& token, const boost::filesystem::path& folder,
                const boost::filesystem::path& reports)
        : token(token), folder(folder), reports(reports)
    {
    }

    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override
    {
        const Poco::URI uri(request.getURI());
        std::string given;
        for (const auto& [name, value] : uri.getQueryParameters())
            if (name == "token")
                given = value;
        const std::string bearer = request.get("Authorization", "");
        if (bearer.rfind("Bearer ", 0) == 0)
            given = bearer.substr(7);
        if (!SameText(given, token))
            return Send(response, HTTPResponse::HTTP_UNAUTHORIZED, "text/plain", "token needed\n");
        if (uri.getPath() != "/" || request.getMethod() != "GET")
            return Send(response, HTTPResponse::HTTP_NOT_FOUND, "text/plain", "not found\n");
        std::vector<UpdateManager::OutcomeReport> read;
        int64_t bad = 0;
        std::string error;
        ReadReports(reports, [&read](const UpdateManager::OutcomeReport& report) { read.push_back(report); },
                    bad, error);
        Send(response, HTTPResponse::HTTP_OK, "text/html; charset=utf-8",
             DashboardPage(LiveReleases(folder), read, std::time(nullptr)));
    }

private:
    static void Send(Poco::Net::HTTPServerResponse& response, HTTPResponse::HTTPStatus status,
                     const std::string& type, const std::string& body)
    {
        response.setStatusAndReason(status);
        response.setContentType(type);
        response.set("Cache-Control", "no-store");
        response.sendBuffer(body.data(), body.size());
    }

    const std::string& token;
    const boost::filesystem::path& folder;
    const boost::filesystem::path& reports;
};

class PageFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    PageFactory(std::string token, boost::filesystem::path folder, boost::filesystem::path reports)
        : token(std::move(token)), folder(std::move(folder)), reports(std::move(reports))
    {
    }
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new PageHandler(token, folder, reports);
    }

private:
    const std::string token;
    const boost::filesystem::path folder;
    const boost::filesystem::path reports;
};
} // namespace

std::string ReadDashboardToken(const std::string& file)
{
    std::ifstream in(boost::filesystem::path(file).c_str());
    std::string line;
    std::getline(in, line);
    boost::algorithm::trim(line);
    return line.size() >= 16 ? line : "";
}

DashboardServer::DashboardServer(DashboardSettings settings, boost::filesystem::path folder,
                                 boost::filesystem::path reports,
                                 std::function<void(const std::string&)> log)
    : settings(std::move(settings)), folder(std::move(folder)), reports(std::move(reports)),
      log(std::move(log))
{
}

DashboardServer::~DashboardServer()
{
    Stop();
}

bool DashboardServer::Start(std::string& error)
{
    const std::string token = ReadDashboardToken(settings.tokenFile);
    if (token.empty())
    {
        error = "the dashboard token file " + settings.tokenFile +
                " holds no token of at least 16 characters";
        return false;
    }
    try
    {
        Poco::Net::ServerSocket socket;
        socket.bind(Poco::Net::SocketAddress(settings.host, static_cast<uint16_t>(settings.port)), true, false);
        socket.listen(64);
        auto* params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(4);
        params->setMaxQueued(64);
        server = std::make_unique<Poco::Net::HTTPServer>(new PageFactory(token, folder, reports), socket, params);
        server->start();
    }
    catch (const Poco::Exception& failure)
    {
        error = "the dashboard cannot listen on " + settings.host + ":" +
                std::to_string(settings.port) + ": " + failure.displayText();
        return false;
    }
    log("dashboard on http://" + Address());
    return true;
}

void DashboardServer::Stop()
{
    if (server != nullptr)
        server->stopAll(true);
    server.reset();
}

std::string DashboardServer::Address() const
{
    return server == nullptr ? "" : server->socket().address().toString();
}
} // namespace Quorvel::Tools
