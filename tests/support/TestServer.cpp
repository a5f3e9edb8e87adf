#include "tests/support/TestServer.h"

#include "tests/support/TestCertificates.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/Net.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <map>
#include <mutex>
#include <ostream>

namespace Quorvel::Testing
{
namespace
{
std::string PathOf(const std::string& target)
{
    return target.substr(0, target.find('?'));
}

// "bytes=N-" or "bytes=N-M"; false for anything else (the file is then sent whole).
bool ParseRange(const std::string& value, uint64_t& first, uint64_t& last, bool& open)
{
    static const std::string prefix = "bytes=";
    if (value.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string bounds = value.substr(prefix.size());
    const size_t dash = bounds.find('-');
    if (dash == std::string::npos || dash == 0 || bounds.find(',') != std::string::npos)
        return false;
    try
    {
        first = std::stoull(bounds.substr(0, dash));
        open = dash + 1 == bounds.size();
        last = open ? 0 : std::stoull(bounds.substr(dash + 1));
    }
    catch (const std::exception&)
    {
        return false;
    }
    return open || last >= first;
}

// What ServeFile answers: status, fields, and the file position and size of the body.
struct FileAnswer
{
    Response head;
    size_t first = 0;
    size_t size = 0;
};

FileAnswer AnswerFile(Poco::Net::HTTPServerRequest& request, const std::string& content,
                      const FileOptions& options)
{
    FileAnswer answer;
    Response& response = answer.head;
    response.framing = options.framing;
    response.headers.emplace_back("Accept-Ranges", "bytes");
    if (!options.contentDisposition.empty())
        response.headers.emplace_back("Content-Disposition", options.contentDisposition);
    if (!options.etag.empty())
        response.headers.emplace_back("ETag", options.etag);
    answer.size = content.size();
    uint64_t first = 0;
    uint64_t last = 0;
    bool open = false;
    const bool validatorHolds = !request.has("If-Range") || request.get("If-Range") == options.etag;
    const std::string size = std::to_string(content.size());
    if (!options.ranges || !request.has("Range") || !validatorHolds ||
        !ParseRange(request.get("Range"), first, last, open))
        return answer;
    if (first >= content.size())
    {
        response.status = 416;
        response.headers.emplace_back("Content-Range", "bytes */" + size);
        answer.size = 0;
        return answer;
    }
    if (open || last >= content.size())
        last = content.size() - 1;
    uint64_t total = content.size();
    if (options.rangeFault == RangeFault::WrongStart)
        first = first >= 1000 ? first - 1000 : 0;
    if (options.rangeFault == RangeFault::WrongTotal)
        total += 1000;
    response.status = 206;
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                       std::to_string(last) + "/" +
                                                       std::to_string(total));
    answer.first = first;
    answer.size = last - first + 1;
    return answer;
}

void SendFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& out,
              const std::string& content, const FileOptions& options)
{
    FileAnswer answer = AnswerFile(request, content, options);
    answer.head.body = content.substr(answer.first, answer.size);
    SendResponse(out, answer.head);
}

// The head of `response` with its framing, and the body stream to write to.
std::ostream& SendHead(Poco::Net::HTTPServerResponse& out, const Response& response,
                       int64_t contentLength)
{
    out.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(response.status));
    for (const auto& [name, value] : response.headers)
        out.add(name, value);
    switch (response.framing)
    {
    case BodyFraming::ContentLength:
        out.setContentLength64(contentLength);
        break;
    case BodyFraming::Chunked:
        out.setChunkedTransferEncoding(true);
        break;
    case BodyFraming::CloseDelimited:
        out.setChunkedTransferEncoding(false);
        out.setKeepAlive(false);
        break;
    }
    return out.send();
}
} // namespace

std::string RecordedRequest::Field(const std::string& name) const
{
    for (const auto& [fieldName, value] : fields)
        if (boost::algorithm::iequals(fieldName, name))
            return value;
    return "";
}

bool RecordedRequest::HasField(const std::string& name) const
{
    for (const auto& field : fields)
        if (boost::algorithm::iequals(field.first, name))
            return true;
    return false;
}

void SendResponse(Poco::Net::HTTPServerResponse& out, const Response& response)
{
    out.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(response.status));
    for (const auto& [name, value] : response.headers)
        out.add(name, value);
    switch (response.framing)
    {
    case BodyFraming::ContentLength:
        out.sendBuffer(response.body.data(), response.body.size());
        return;
    case BodyFraming::Chunked:
        out.setChunkedTransferEncoding(true);
        break;
    case BodyFraming::CloseDelimited:
        out.setChunkedTransferEncoding(false);
        out.setKeepAlive(false);
        break;
    }
    std::ostream& body = out.send();
    body.write(response.body.data(), static_cast<std::streamsize>(response.body.size()));
    body.flush();
}

std::string PatternBytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

struct TestServer::Impl
{
    class RequestHandler : public Poco::Net::HTTPRequestHandler
    {
    public:
        explicit RequestHandler(Impl& owner) : owner(owner) {}
        void handleRequest(Poco::Net::HTTPServerRequest& request,
                           Poco::Net::HTTPServerResponse& response) override
        {
            owner.Handle(request, response);
        }

    private:
        Impl& owner;
    };

    class HandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
    {
    public:
        explicit HandlerFactory(Impl& owner) : owner(owner) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(
            const Poco::Net::HTTPServerRequest&) override
        {
            return new RequestHandler(owner);
        }

    private:
        Impl& owner;
    };

    explicit Impl(Poco::Net::ServerSocket socket, bool https)
        : https(https), port(socket.address().port()), pool(2, 32)
    {
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(32);
        params->setMaxQueued(64);
        params->setTimeout(Poco::Timespan(10, 0));
        server = std::make_unique<Poco::Net::HTTPServer>(new HandlerFactory(*this), pool, socket,
                                                          params);
        server->start();
    }

    ~Impl()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wakeUp.notify_all();
        server->stopAll(true);
        pool.joinAll();
    }

    void Handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
    {
        RecordedRequest record;
        record.method = request.getMethod();
        record.target = request.getURI();
        for (const auto& field : request)
            record.fields.emplace_back(field.first, field.second);
        Handler handler;
        {
            std::lock_guard<std::mutex> guard(lock);
            requests.push_back(record);
            const auto route = routes.find(PathOf(record.target));
            if (route != routes.end())
                handler = route->second;
        }
        if (!handler)
        {
            SendResponse(response, Response{404, "Not Found\n", {{"Content-Type", "text/plain"}}});
            return;
        }
        handler(request, response);
    }

    bool Pause(std::chrono::milliseconds duration)
    {
        std::unique_lock<std::mutex> guard(lock);
        return !wakeUp.wait_for(guard, duration, [this] { return stopping; });
    }

    bool IsStopping()
    {
        std::lock_guard<std::mutex> guard(lock);
        return stopping;
    }

    void AddRoute(const std::string& path, Handler handler)
    {
        std::lock_guard<std::mutex> guard(lock);
        routes[path] = std::move(handler);
    }

    const bool https;
    const uint16_t port;
    Poco::ThreadPool pool;
    std::unique_ptr<Poco::Net::HTTPServer> server;

    mutable std::mutex lock;
    std::condition_variable wakeUp;
    bool stopping = false;
    std::map<std::string, Handler> routes;
    std::map<std::string, std::shared_ptr<std::atomic<uint64_t>>> sentBytes;
    std::vector<RecordedRequest> requests;
};

namespace
{
// Windows needs its socket library started before the first socket.
const bool networkStarted = (Poco::Net::initializeNetwork(), true);
} // namespace

TestServer::TestServer()
    : impl(std::make_unique<Impl>(
          Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)), false))
{
}

TestServer::TestServer(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

TestServer TestServer::Https(const CertificateFiles& certificate)
{
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, certificate.key,
                               certificate.certificate, "", Poco::Net::Context::VERIFY_NONE);
    Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, context);
    return TestServer(std::make_unique<Impl>(socket, true));
}

TestServer::~TestServer() = default;
TestServer::TestServer(TestServer&&) noexcept = default;
TestServer& TestServer::operator=(TestServer&&) noexcept = default;

void TestServer::Serve(const std::string& path, Response response)
{
    impl->AddRoute(path, [response](Poco::Net::HTTPServerRequest&,
                                    Poco::Net::HTTPServerResponse& out) {
        SendResponse(out, response);
    });
}

void TestServer::Serve(const std::string& path, Handler handler)
{
    impl->AddRoute(path, std::move(handler));
}

void TestServer::ServeFile(const std::string& path, std::string content, FileOptions options)
{
    auto shared = std::make_shared<const std::string>(std::move(content));
    impl->AddRoute(path, [shared, options](Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& out) {
        SendFile(request, out, *shared, options);
    });
}

void TestServer::ServeTruncated(const std::string& path, std::string content, size_t sentBytes)
{
    impl->AddRoute(path, [content, sentBytes](Poco::Net::HTTPServerRequest& request,
                                              Poco::Net::HTTPServerResponse& out) {
        out.setContentLength64(static_cast<int64_t>(content.size()));
        std::ostream& body = out.send();
        body.write(content.data(),
                   static_cast<std::streamsize>(std::min(sentBytes, content.size())));
        body.flush();
        DropConnection(request);
    });
}

void TestServer::ServeCuts(const std::string& path, std::string content,
                           std::vector<size_t> cuts, FileOptions options)
{
    struct Plan
    {
        std::string content;
        std::vector<size_t> cuts;
        FileOptions options;
        std::mutex lock;
        size_t next = 0;
    };
    auto plan = std::make_shared<Plan>();
    plan->content = std::move(content);
    plan->cuts = std::move(cuts);
    plan->options = options;
    impl->AddRoute(path, [plan](Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& out) {
        size_t cut = std::string::npos;
        {
            std::lock_guard<std::mutex> guard(plan->lock);
            if (plan->next < plan->cuts.size())
                cut = plan->cuts[plan->next];
            ++plan->next;
        }
        const FileAnswer answer = AnswerFile(request, plan->content, plan->options);
        std::ostream& body = SendHead(out, answer.head, static_cast<int64_t>(answer.size));
        const size_t end = answer.first + answer.size;
        const size_t stop = cut == std::string::npos ? end : std::max(answer.first, std::min(cut, end));
        body.write(plan->content.data() + answer.first,
                   static_cast<std::streamsize>(stop - answer.first));
        body.flush();
        if (stop < end)
            DropConnection(request);
    });
}

void TestServer::ServeEndless(const std::string& path, int64_t contentLength, BodyFraming framing)
{
    Impl* owner = impl.get();
    impl->AddRoute(path, [owner, contentLength, framing](Poco::Net::HTTPServerRequest& request,
                                                         Poco::Net::HTTPServerResponse& out) {
        Response head;
        head.framing = framing;
        std::ostream& body = SendHead(out, head, contentLength);
        const std::string block = PatternBytes(65536, 3);
        while (body && !owner->IsStopping())
        {
            body.write(block.data(), static_cast<std::streamsize>(block.size()));
            body.flush();
        }
        DropConnection(request);
    });
}

void TestServer::ServeTrickle(const std::string& path, std::string content, size_t stepBytes,
                              std::chrono::milliseconds pause)
{
    Impl* owner = impl.get();
    impl->AddRoute(path, [owner, content, stepBytes, pause](Poco::Net::HTTPServerRequest& request,
                                                            Poco::Net::HTTPServerResponse& out) {
        out.setContentLength64(static_cast<int64_t>(content.size()));
        std::ostream& body = out.send();
        for (size_t sent = 0; sent < content.size() && body; sent += stepBytes)
        {
            body.write(content.data() + sent,
                       static_cast<std::streamsize>(std::min(stepBytes, content.size() - sent)));
            body.flush();
            if (!owner->Pause(pause))
            {
                DropConnection(request);
                return;
            }
        }
    });
}

void TestServer::ServeStalled(const std::string& path, std::string content, size_t sentBytes,
                              std::chrono::milliseconds stall)
{
    Impl* owner = impl.get();
    impl->AddRoute(path, [owner, content, sentBytes, stall](Poco::Net::HTTPServerRequest& request,
                                                            Poco::Net::HTTPServerResponse& out) {
        const size_t first = std::min(sentBytes, content.size());
        out.setContentLength64(static_cast<int64_t>(content.size()));
        std::ostream& body = out.send();
        body.write(content.data(), static_cast<std::streamsize>(first));
        body.flush();
        if (!owner->Pause(stall))
        {
            DropConnection(request);
            return;
        }
        body.write(content.data() + first, static_cast<std::streamsize>(content.size() - first));
        body.flush();
    });
}

void TestServer::ServeEndless(const std::string& path, EndlessBody body)
{
    auto sent = std::make_shared<std::atomic<uint64_t>>(0);
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        impl->sentBytes[path] = sent;
    }
    Impl* owner = impl.get();
    impl->AddRoute(path, [owner, body, sent](Poco::Net::HTTPServerRequest& request,
                                             Poco::Net::HTTPServerResponse& out) {
        out.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(body.status));
        if (body.announcedLength >= 0)
            out.setContentLength64(body.announcedLength);
        else
            out.setChunkedTransferEncoding(true);
        std::ostream& stream = out.send();
        const std::string step = PatternBytes(std::max<size_t>(body.stepBytes, 1), 7);
        uint64_t written = 0;
        while (body.limitBytes == 0 || written < body.limitBytes)
        {
            const uint64_t left = body.limitBytes == 0 ? step.size() : body.limitBytes - written;
            const size_t count = static_cast<size_t>(std::min<uint64_t>(step.size(), left));
            stream.write(step.data(), static_cast<std::streamsize>(count));
            stream.flush();
            if (!stream)
                return; // the client went away
            written += count;
            *sent = written;
            if (!owner->Pause(body.pause))
            {
                DropConnection(request);
                return;
            }
        }
    });
}

uint64_t TestServer::SentBytes(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(impl->lock);
    const auto found = impl->sentBytes.find(path);
    return found == impl->sentBytes.end() ? 0 : found->second->load();
}

void TestServer::Redirect(const std::string& path, const std::string& location, int status)
{
    Response response{status, "Moved\n", {}};
    if (!location.empty())
        response.headers.emplace_back("Location", location);
    Serve(path, response);
}

std::string TestServer::Url(const std::string& pathAndQuery, const std::string& host) const
{
    return std::string(impl->https ? "https://" : "http://") + host + ":" +
           std::to_string(impl->port) + pathAndQuery;
}

uint16_t TestServer::Port() const
{
    return impl->port;
}

bool TestServer::IsHttps() const
{
    return impl->https;
}

std::vector<RecordedRequest> TestServer::Requests() const
{
    std::lock_guard<std::mutex> guard(impl->lock);
    return impl->requests;
}

RecordedRequest TestServer::LastRequest() const
{
    std::lock_guard<std::mutex> guard(impl->lock);
    return impl->requests.empty() ? RecordedRequest{} : impl->requests.back();
}

void TestServer::ClearRequests()
{
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->requests.clear();
}

bool TestServer::Pause(std::chrono::milliseconds duration) const
{
    return impl->Pause(duration);
}

void TestServer::DropConnection(Poco::Net::HTTPServerRequest& request)
{
    auto& concrete = static_cast<Poco::Net::HTTPServerRequestImpl&>(request);
    try
    {
        concrete.socket().shutdown();
    }
    catch (const Poco::Exception&)
    {
        // Already gone.
    }
}
} // namespace Quorvel::Testing
