#include "updatemanager/src/ReportSender.h"

#include "updatemanager/src/ssl/SSLContextInitializer.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/URI.h>

#include <future>
#include <memory>
#include <thread>

namespace Quorvel::UpdateManager
{
namespace
{
struct Outcome
{
    bool sent = false;
    std::string problem;
};

Outcome Post(const std::string& address, const std::string& document,
             std::chrono::milliseconds limit)
{
    Outcome outcome;
    const Poco::Quorvel::SSLContextInitializer tls;
    try
    {
        const Poco::URI uri(address);
        std::unique_ptr<Poco::Net::HTTPClientSession> session;
        if (uri.getScheme() == "https")
            session = std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort());
        else if (uri.getScheme() == "http")
            session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
        else
        {
            outcome.problem = "the report address is not http:// or https://";
            return outcome;
        }
        const Poco::Timespan timeout(std::chrono::duration_cast<std::chrono::microseconds>(limit).count());
        session->setTimeout(timeout, timeout, timeout);
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, uri.getPathEtc(),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.setContentType("application/json");
        request.setContentLength64(static_cast<Poco::Int64>(document.size()));
        session->sendRequest(request) << document;
        Poco::Net::HTTPResponse response;
        session->receiveResponse(response);
        const int status = static_cast<int>(response.getStatus());
        outcome.sent = status >= 200 && status < 300;
        if (!outcome.sent)
            outcome.problem = "the report address answered " + std::to_string(status);
    }
    catch (const Poco::Exception& failure)
    {
        outcome.problem = failure.displayText();
    }
    return outcome;
}
} // namespace

bool SendReport(const std::string& address, const std::string& document,
                std::chrono::milliseconds limit, std::string& problem)
{
    Poco::Quorvel::SSLContextInitializer tls;
    // The worker owns everything it touches, so it may outlive this call
    // when a name lookup takes longer than any socket time-out bounds.
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> result = promise->get_future();
    std::thread([promise, address, document, limit] {
        promise->set_value(Post(address, document, limit));
    }).detach();
    if (result.wait_for(limit) != std::future_status::ready)
    {
        problem = "no answer from the report address within " + std::to_string(limit.count()) + " ms";
        return false;
    }
    const Outcome outcome = result.get();
    problem = outcome.problem;
    return outcome.sent;
}
} // namespace Quorvel::UpdateManager
