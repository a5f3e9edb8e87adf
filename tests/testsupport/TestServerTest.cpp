#include "tests/support/TestServer.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
// An answer as the bytes on the wire: the status line and fields of the head
// (without "Date", which changes), and every byte after the head up to the
// close, framing included.
struct WireAnswer
{
    std::string statusLine;
    std::vector<std::string> fields;
    std::string rest;
};

WireAnswer Exchange(const TestServer& server, const std::string& method, const std::string& target,
                    const std::string& extraFields = "")
{
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", server.Port()));
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                extraFields + "Connection: close\r\n\r\n";
    socket.sendBytes(request.data(), static_cast<int>(request.size()));
    std::string received;
    char buffer[8192];
    for (int n = socket.receiveBytes(buffer, sizeof buffer); n > 0;
         n = socket.receiveBytes(buffer, sizeof buffer))
        received.append(buffer, static_cast<size_t>(n));
    WireAnswer answer;
    const size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos)
        return answer;
    answer.rest = received.substr(end + 4);
    std::istringstream head(received.substr(0, end));
    const auto nextLine = [&head](std::string& line) {
        if (!std::getline(head, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    };
    nextLine(answer.statusLine);
    for (std::string line; nextLine(line);)
        if (line.compare(0, 5, "Date:") != 0)
            answer.fields.push_back(line);
    return answer;
}

bool HasField(const WireAnswer& answer, const std::string& line)
{
    for (const std::string& field : answer.fields)
        if (field == line)
            return true;
    return false;
}

// Each route is asked once with GET and once with HEAD: the HEAD answer has
// the GET answer's status and fields, framing fields included, and no body.
struct HeadCase
{
    const char* name;
    std::function<void(TestServer&)> route;
    std::string extraFields; // sent with both requests
    std::string statusLine;
    std::string framingField;
    std::string getRest; // what follows the GET answer's head
};

class HeadAnswer : public ::testing::TestWithParam<HeadCase>
{
};

TEST_P(HeadAnswer, HasTheFieldsOfTheGetAnswerAndNoBody)
{
    const HeadCase& c = GetParam();
    TestServer server;
    c.route(server);

    const WireAnswer get = Exchange(server, "GET", "/r", c.extraFields);
    const WireAnswer head = Exchange(server, "HEAD", "/r", c.extraFields);

    EXPECT_EQ(get.statusLine, c.statusLine);
    EXPECT_TRUE(HasField(get, c.framingField)) << ::testing::PrintToString(get.fields);
    EXPECT_EQ(get.rest, c.getRest);
    EXPECT_EQ(head.statusLine, get.statusLine);
    EXPECT_EQ(head.fields, get.fields);
    EXPECT_EQ(head.rest, "");
}

Response Canned(BodyFraming framing)
{
    Response response{200, "hello", {{"X-Kind", "canned"}}};
    response.framing = framing;
    return response;
}

FileOptions Framed(BodyFraming framing)
{
    FileOptions options;
    options.framing = framing;
    return options;
}

ScriptedBody InTwoSteps(BodyFraming framing)
{
    return ScriptedBody(200, framing).Send("ab").Wait(std::chrono::milliseconds(1)).Send("cd");
}

INSTANTIATE_TEST_SUITE_P(
    TestServer, HeadAnswer,
    ::testing::Values(
        HeadCase{"CannedWithLength",
                 [](TestServer& s) { s.Serve("/r", Canned(BodyFraming::ContentLength)); }, "",
                 "HTTP/1.1 200 OK", "Content-Length: 5", "hello"},
        HeadCase{"CannedChunked",
                 [](TestServer& s) { s.Serve("/r", Canned(BodyFraming::Chunked)); }, "",
                 "HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "5\r\nhello\r\n0\r\n\r\n"},
        HeadCase{"CannedCloseDelimited",
                 [](TestServer& s) { s.Serve("/r", Canned(BodyFraming::CloseDelimited)); }, "",
                 "HTTP/1.1 200 OK", "Connection: Close", "hello"},
        HeadCase{"EmptyError", [](TestServer& s) { s.Serve("/r", Response{404, "", {}}); }, "",
                 "HTTP/1.1 404 Not Found", "Content-Length: 0", ""},
        HeadCase{"WholeFile", [](TestServer& s) { s.ServeFile("/r", "0123456789"); }, "",
                 "HTTP/1.1 200 OK", "Content-Length: 10", "0123456789"},
        HeadCase{"RangeOfAFile", [](TestServer& s) { s.ServeFile("/r", "0123456789"); },
                 "Range: bytes=4-\r\n", "HTTP/1.1 206 Partial Content", "Content-Range: bytes 4-9/10",
                 "456789"},
        HeadCase{"RangePastTheEnd", [](TestServer& s) { s.ServeFile("/r", "0123456789"); },
                 "Range: bytes=10-\r\n", "HTTP/1.1 416 Requested Range Not Satisfiable",
                 "Content-Range: bytes */10", ""},
        HeadCase{"ChunkedFile",
                 [](TestServer& s) {
                     s.ServeFile("/r", "0123456789", Framed(BodyFraming::Chunked));
                 },
                 "", "HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "A\r\n0123456789\r\n0\r\n\r\n"},
        HeadCase{"CloseDelimitedFile",
                 [](TestServer& s) {
                     s.ServeFile("/r", "0123456789", Framed(BodyFraming::CloseDelimited));
                 },
                 "", "HTTP/1.1 200 OK", "Connection: Close", "0123456789"},
        HeadCase{"ScriptedWithLength",
                 [](TestServer& s) { s.ServeBody("/r", InTwoSteps(BodyFraming::ContentLength)); },
                 "", "HTTP/1.1 200 OK", "Content-Length: 4", "abcd"},
        HeadCase{"ScriptedChunked",
                 [](TestServer& s) { s.ServeBody("/r", InTwoSteps(BodyFraming::Chunked)); }, "",
                 "HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "2\r\nab\r\n2\r\ncd\r\n0\r\n\r\n"},
        HeadCase{"ScriptedCloseDelimited",
                 [](TestServer& s) { s.ServeBody("/r", InTwoSteps(BodyFraming::CloseDelimited)); },
                 "", "HTTP/1.1 200 OK", "Connection: Close", "abcd"},
        HeadCase{"ScriptedCut",
                 [](TestServer& s) { s.ServeBody("/r", CutBody("0123456789", 4)); }, "",
                 "HTTP/1.1 200 OK", "Content-Length: 10", "0123"},
        HeadCase{"ScriptedError",
                 [](TestServer& s) {
                     s.ServeBody("/r", ScriptedBody(503).Field("Retry-After", "5").Send("busy"));
                 },
                 "", "HTTP/1.1 503 Service Unavailable", "Retry-After: 5", "busy"}),
    [](const auto& info) { return std::string(info.param.name); });
TEST(TestServer, AFileRouteCutsTheListedRequestsAndAnswersTheRestWhole)
{
    TestServer server;
    FileOptions options(true, "", "\"v1\"");
    options.cuts = {4, 2};
    server.ServeFile("/r", "0123456789", options);

    EXPECT_EQ(Exchange(server, "GET", "/r").rest, "0123");
    EXPECT_EQ(Exchange(server, "GET", "/r", "Range: bytes=1-\r\n").rest, "1");
    EXPECT_EQ(Exchange(server, "GET", "/r").rest, "0123456789");
    EXPECT_EQ(server.SentBytes("/r"), 4u + 1u + 10u);
}

TEST(TestServer, AnEndlessBodyGoesOnUntilTheClientLeavesAndTheServerStillStops)
{
    auto server = std::make_unique<TestServer>();
    server->ServeBody("/r", EndlessBody(200, BodyFraming::Chunked));
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", server->Port()));
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    const std::string request = "GET /r HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    socket.sendBytes(request.data(), static_cast<int>(request.size()));
    size_t received = 0;
    char buffer[8192];
    for (int n = 1; n > 0 && received < 1000000; received += static_cast<size_t>(n))
        n = socket.receiveBytes(buffer, sizeof buffer);
    EXPECT_GE(received, 1000000u);
    EXPECT_GT(server->SentBytes("/r"), 0u);

    server.reset(); // returns although the body has no end and the client still listens
    socket.close();
}
} // namespace
} // namespace Quorvel::Testing
