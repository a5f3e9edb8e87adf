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
#include <map>
#include <mutex>
#include <ostream>

namespace Quorvel::Testing
{
namespace
{
// Cuts the query off for route matching: "/a?b=1" gives "/a". Without a '?', find returns npos and
// substr keeps the whole target.
std::string PathOf(const std::string& target)
{
    // The result never holds a '?', so a route registered with one in its path cannot match.
    return target.substr(0, target.find('?'));
}

// "bytes=N-" or "bytes=N-M"; false for anything else (the file is then sent whole).
bool ParseRange(const std::string& value, uint64_t& first, uint64_t& last, bool& open)
{
    // "bytes=100-199" gives first 100, last 199 and open false; "bytes=100-" gives first 100 and
    // open true, with last left at 0 for the caller to fill in once it knows the file size.
    static const std::string prefix = "bytes=";
    if (value.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string bounds = value.substr(prefix.size());
    const size_t dash = bounds.find('-');
    // A dash in front is a suffix range ("bytes=-500") and a comma means several ranges; neither
    // is supported, so both fall back to the whole file.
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
        // stoull throws when there are no digits or the number does not fit. The outputs may be
        // partly set by then, so callers must not use them after false.
        return false;
    }
    // A reversed range such as "bytes=9-3" counts as no range, which leads to a 200 and not a 416.
    return open || last >= first;
}

// What ServeFile answers: status, fields, and the file position and size of the body.
struct FileAnswer
{
    Response head;
    size_t first = 0;
    size_t size = 0;
};

// Decides the answer without sending anything, so that SendFile can send it whole and ServeCuts
// can stop partway. The early returns leave status 200 or set 416; reaching the end gives 206. For
// 5000 bytes and "bytes=4000-", last becomes 4999, the body is 1000 bytes from position 4000 and
// the field reads "bytes 4000-4999/5000".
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
    // The defaults describe the whole file: position 0, full size, status 200. Each reason to
    // ignore the range can then simply return.
    answer.size = content.size();
    uint64_t first = 0;
    uint64_t last = 0;
    bool open = false;
    // If-Range makes the range conditional: a value other than the current ETag means the client
    // holds part of another file, so it gets the whole one. The comparison is of exact text,
    // quotes included.
    const bool validatorHolds = !request.has("If-Range") || request.get("If-Range") == options.etag;
    const std::string size = std::to_string(content.size());
    if (!options.ranges || !request.has("Range") || !validatorHolds ||
        !ParseRange(request.get("Range"), first, last, open))
        return answer;
    // An empty file always ends up here when a range is honoured, since 0 >= 0. That also keeps
    // content.size() - 1 below from wrapping around.
    if (first >= content.size())
    {
        response.status = 416;
        response.headers.emplace_back("Content-Range", "bytes */" + size);
        answer.size = 0;
        return answer;
    }
    // An end past the file is clamped to its last byte, so the substr and pointer arithmetic in
    // the callers stay inside the content.
    if (open || last >= content.size())
        last = content.size() - 1;
    uint64_t total = content.size();
    // The fault moves the real start, so field and body agree with each other and differ only from
    // the request: asked for 4000-4999 of 5000, the client gets 3000-4999, which is 2000 bytes. A
    // start below 1000 becomes 0, and a request from 0 is therefore answered correctly.
    if (options.rangeFault == RangeFault::WrongStart)
        first = first >= 1000 ? first - 1000 : 0;
    // Only the announced total changes; the bytes sent are the right ones.
    if (options.rangeFault == RangeFault::WrongTotal)
        total += 1000;
    response.status = 206;
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                       std::to_string(last) + "/" +
                                                       std::to_string(total));
    answer.first = first;
    // Both ends of a byte range are inclusive, hence the + 1.
    answer.size = last - first + 1;
    return answer;
}

// The file's answer to `request` as a scripted body, cut at file position
// `cut` when that falls inside it.
ScriptedBody FileBody(Poco::Net::HTTPServerRequest& request, const std::string& content,
                      const FileOptions& options, size_t cut)
{
    const FileAnswer answer = AnswerFile(request, content, options);
    ScriptedBody body(answer.head.status, answer.head.framing, static_cast<int64_t>(answer.size));
    body.headers = answer.head.headers;
    const size_t end = answer.first + answer.size;
    const size_t stop = std::max(answer.first, std::min(cut, end));
    body.Send(content.substr(answer.first, stop - answer.first));
    if (stop < end)
        body.Drop();
    return body;
}

int64_t AnnouncedLength(const ScriptedBody& body)
{
    if (body.length >= 0)
        return body.length;
    int64_t length = 0;
    for (const BodyStep& step : body.steps)
        length += static_cast<int64_t>(step.bytes.size());
    return length;
}

// The head with its framing, and the body stream to write to. A HEAD
// request gets the same head; Poco then keeps the body off the wire.
std::ostream& SendHead(Poco::Net::HTTPServerResponse& out, int status, const HeaderFields& headers,
                       BodyFraming framing, int64_t contentLength)
{
    out.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    for (const auto& [name, value] : headers)
        out.add(name, value);
    switch (framing)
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

// Tells a field sent with an empty value from one not sent at all, which Field cannot do.
bool RecordedRequest::HasField(const std::string& name) const
{
    for (const auto& field : fields)
        if (boost::algorithm::iequals(field.first, name))
            return true;
    return false;
}

void SendResponse(Poco::Net::HTTPServerResponse& out, const Response& response)
{
    std::ostream& body = SendHead(out, response.status, response.headers, response.framing,
                                  static_cast<int64_t>(response.body.size()));
    body.write(response.body.data(), static_cast<std::streamsize>(response.body.size()));
    body.flush();
}

ScriptedBody& ScriptedBody::Field(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

ScriptedBody& ScriptedBody::Send(std::string bytes)
{
    steps.push_back(BodyStep{BodyStep::Kind::Bytes, std::move(bytes), {}});
    return *this;
}

ScriptedBody& ScriptedBody::Wait(std::chrono::milliseconds pause)
{
    steps.push_back(BodyStep{BodyStep::Kind::Pause, "", pause});
    return *this;
}

ScriptedBody& ScriptedBody::Drop()
{
    steps.push_back(BodyStep{BodyStep::Kind::Drop, "", {}});
    return *this;
}

ScriptedBody& ScriptedBody::Trickle(const std::string& content, size_t stepBytes,
                                    std::chrono::milliseconds pause)
{
    stepBytes = std::max<size_t>(stepBytes, 1);
    for (size_t sent = 0; sent < content.size(); sent += stepBytes)
        Send(content.substr(sent, stepBytes)).Wait(pause);
    return *this;
}

ScriptedBody& ScriptedBody::Endless()
{
    endless = true;
    return *this;
}

ScriptedBody CutBody(const std::string& content, size_t sentBytes)
{
    return ScriptedBody(200, BodyFraming::ContentLength, static_cast<int64_t>(content.size()))
        .Send(content.substr(0, sentBytes))
        .Drop();
}

ScriptedBody EndlessBody(int status, BodyFraming framing, int64_t length)
{
    return ScriptedBody(status, framing, length).Send(PatternBytes(65536, 3)).Endless();
}

// The bytes depend only on the seed and the position, so a test can rebuild the expected content,
// and a shorter pattern is a prefix of a longer one with the same seed. Unsigned arithmetic wraps
// by definition, which keeps the result the same on each platform.
std::string PatternBytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte of the state, because the low bits of such a generator repeat after
        // short periods.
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
            // Poco asks for one handler per request and deletes it afterwards, hence the plain
            // new.
            return new RequestHandler(owner);
        }

    private:
        Impl& owner;
    };

    // Expects a socket that is already bound and listening; with port 0 requested, the port the
    // system chose can then be read from it. The server starts in the constructor body, when all
    // members exist, since a request may arrive at once.
    explicit Impl(Poco::Net::ServerSocket socket, bool https)
        : https(https), port(socket.address().port()), pool(2, 32)
    {
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(32);
        params->setMaxQueued(64);
        params->setTimeout(Poco::Timespan(10, 0));
        // The HTTPServer takes ownership of the factory.
        server = std::make_unique<Poco::Net::HTTPServer>(new HandlerFactory(*this), pool, socket,
                                                          params);
        server->start();
    }

    // Handlers use members that are declared after the server and so destroyed before it. All of
    // them must therefore have ended by the time this body is left.
    ~Impl()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Set under the lock, so a thread in Pause either sees the flag before it sleeps or is
            // already waiting when the notification comes. Otherwise it could sleep out its full
            // duration and hold up joinAll.
            stopping = true;
        }
        wakeUp.notify_all();
        // Passing true aborts the connections still being served, which also ends handlers blocked
        // in a write; joinAll then waits until their threads are done.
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
            // Recorded before the route runs, so a test can see a request while it is still being
            // answered, and unknown paths are recorded too.
            requests.push_back(record);
            const auto route = routes.find(PathOf(record.target));
            // The handler is copied out and called without the lock. Pause and IsStopping take the
            // same non-recursive mutex, so calling it under the lock would deadlock, and slow
            // routes would block the others. The copy also stays valid when the route is replaced
            // meanwhile.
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
        // wait_for returns the predicate's value, which is true when stopping, so it is negated:
        // true means the time passed normally. The predicate also absorbs spurious wake-ups.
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
        // A second registration for a path replaces the first; requests already running keep their
        // own copy.
        routes[path] = std::move(handler);
    }

    // A new byte count for the route at `path`.
    std::shared_ptr<std::atomic<uint64_t>> CountFor(const std::string& path)
    {
        auto count = std::make_shared<std::atomic<uint64_t>>(0);
        std::lock_guard<std::mutex> guard(lock);
        sentBytes[path] = count;
        return count;
    }

    void Write(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& out,
               const ScriptedBody& body, std::atomic<uint64_t>& sent)
    {
        std::ostream& stream =
            SendHead(out, body.status, body.headers, body.framing, AnnouncedLength(body));
        const bool endless = body.endless && !body.steps.empty();
        do
        {
            for (const BodyStep& step : body.steps)
                if (!Take(step, request, stream, sent))
                    return;
        } while (endless && !IsStopping());
        if (endless)
            TestServer::DropConnection(request);
    }

    // False when the body ends here: the client went away or the connection was cut.
    bool Take(const BodyStep& step, Poco::Net::HTTPServerRequest& request, std::ostream& stream,
              std::atomic<uint64_t>& sent)
    {
        switch (step.kind)
        {
        case BodyStep::Kind::Bytes:
            stream.write(step.bytes.data(), static_cast<std::streamsize>(step.bytes.size()));
            stream.flush();
            if (!stream)
                return false;
            sent += step.bytes.size();
            return true;
        case BodyStep::Kind::Pause:
            if (Pause(step.pause))
                return true;
            break;
        case BodyStep::Kind::Drop:
            break;
        }
        TestServer::DropConnection(request);
        return false;
    }

    const bool https;
    const uint16_t port;
    Poco::ThreadPool pool;
    std::unique_ptr<Poco::Net::HTTPServer> server;

    // Guards stopping, routes, sentBytes and requests. The counters inside sentBytes are atomic,
    // so handlers update them without it.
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

// The client is not asked for a certificate (VERIFY_NONE); the one given here is the server's own.
TestServer TestServer::Https(const CertificateFiles& certificate)
{
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, certificate.key,
                               certificate.certificate, "", Poco::Net::Context::VERIFY_NONE);
    Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, context);
    // Passing the secure socket as a plain ServerSocket keeps TLS: Poco sockets are handles to a
    // shared implementation, and the copy refers to the same secure one.
    return TestServer(std::make_unique<Impl>(socket, true));
}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it. A
// moved-from server has no Impl and may only be assigned to or destroyed.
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
    struct ServedFile
    {
        std::string content;
        FileOptions options;
        std::mutex lock;
        size_t requests = 0;

        // Where this request's body is cut; npos: nowhere.
        size_t NextCut()
        {
            std::lock_guard<std::mutex> guard(lock);
            const size_t n = requests++;
            return n < options.cuts.size() ? options.cuts[n] : std::string::npos;
        }
    };
    auto file = std::make_shared<ServedFile>();
    file->content = std::move(content);
    file->options = std::move(options);
    Impl* owner = impl.get();
    auto sent = impl->CountFor(path);
    impl->AddRoute(path, [owner, file, sent](Poco::Net::HTTPServerRequest& request,
                                             Poco::Net::HTTPServerResponse& out) {
        const size_t cut = file->NextCut();
        owner->Write(request, out, FileBody(request, file->content, file->options, cut), *sent);
    });
}

void TestServer::ServeBody(const std::string& path, ScriptedBody body)
{
    Impl* owner = impl.get();
    auto sent = impl->CountFor(path);
    impl->AddRoute(path, [owner, body, sent](Poco::Net::HTTPServerRequest& request,
                                             Poco::Net::HTTPServerResponse& out) {
        owner->Write(request, out, body, *sent);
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
    // Returns a copy made under the lock, so the caller can read it while more requests arrive.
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
    // Valid because the requests Poco's HTTPServer hands to handlers are HTTPServerRequestImpl
    // objects; the socket is not reachable through the base class.
    auto& concrete = static_cast<Poco::Net::HTTPServerRequestImpl&>(request);
    try
    {
        // Shuts the socket down but leaves closing it to the server, which still owns the
        // connection when the handler returns.
        concrete.socket().shutdown();
    }
    catch (const Poco::Exception&)
    {
        // Already gone.
    }
}
} // namespace Quorvel::Testing
