#include "tests/resources-server/support/RawConnection.h"
#include "tests/resources-server/support/ReleaseFixture.h"
#include "tests/resources-server/support/StaticSiteFixture.h"

#include <optional>
#include <regex>

namespace Quorvel::Testing
{
namespace
{
// A request that must never be answered: it only reaches the server as a
// request when the body of the one before it is misread.
const std::string Smuggled = "GET /smuggled HTTP/1.1\r\nHost: a\r\n\r\n";
const std::string Length = std::to_string(Smuggled.size());
const std::string Installer = "/files/ABC/1.0/setup.exe";

// All a server on `port` sends back to `bytes` on a connection of its own.
std::string ExchangeWith(uint16_t port, const std::string& bytes)
{
    Poco::Net::StreamSocket connection = RawConnection(port);
    SendText(connection, bytes);
    connection.shutdownSend();
    return ReadToEnd(connection);
}

class Framing : public ReleaseFixture
{
protected:
    void SetUp() override
    {
        WriteFile(temp / "setup.exe", SomeBytes(1000, 3));
        MustPublish("ABC", "1.0", temp / "setup.exe");
        server = std::make_unique<ServerProcess>(Folder());
        ASSERT_NE(server->Port(), 0) << "server did not start";
    }

    std::string Exchange(const std::string& bytes) { return ExchangeWith(server->Port(), bytes); }

    std::unique_ptr<ServerProcess> server;
};

std::vector<std::string> StatusLines(const std::string& reply)
{
    static const std::regex StatusLine("HTTP/1\\.[01] [0-9]{3}");
    std::vector<std::string> found;
    for (std::sregex_iterator it(reply.begin(), reply.end(), StatusLine), end; it != end; ++it)
        found.push_back(it->str());
    return found;
}

// A request head and the status a front proxy would agree with; `nginx`
// is what nginx answers instead where this server is stricter on purpose
// (empty: both agree). A head with a body closes the connection here, and
// nginx drops a field it cannot read where this server refuses the head.
using Statuses = std::vector<std::string>;
struct Case
{
    const char* name;
    std::string bytes;
    std::string status;
    std::optional<Statuses> nginx = std::nullopt;
};

// nginx answers what follows the head as a request of its own.
const Statuses AndTheNext{"HTTP/1.1 200", "HTTP/1.1 404"};

std::vector<Case> HeadCases()
{
    const std::string get = "HEAD " + Installer + " HTTP/1.1\r\nHost: a\r\n";
    return {
        {"plain", get + "\r\n", "HTTP/1.1 200"},
        {"empty lines before the request", "\r\n\r\n" + get + "\r\n", "HTTP/1.1 200"},
        {"lines ending in LF alone", "HEAD " + Installer + " HTTP/1.1\nHost: a\n\n",
         "HTTP/1.1 200"},
        {"a counted body", get + "Content-Length: " + Length + "\r\n\r\n" + Smuggled,
         "HTTP/1.1 200"},
        {"a chunked body", get + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + Smuggled,
         "HTTP/1.1 200", AndTheNext},
        {"Content-Length twice", get + "Content-Length: 0\r\nContent-Length: " + Length +
                                      "\r\n\r\n" + Smuggled, "HTTP/1.1 400"},
        {"Content-Length as a list", get + "Content-Length: " + Length + ", " + Length +
                                          "\r\n\r\n" + Smuggled, "HTTP/1.1 400"},
        {"space before the colon", get + "Content-Length : " + Length + "\r\n\r\n" + Smuggled,
         "HTTP/1.1 400"},
        {"a negative length", get + "Content-Length: -1\r\n\r\n", "HTTP/1.1 400"},
        {"a length too long to count", get + "Content-Length: 99999999999999999999\r\n\r\n",
         "HTTP/1.1 400"},
        {"a length not in digits", get + "Content-Length: 0x2c\r\n\r\n" + Smuggled,
         "HTTP/1.1 400"},
        {"a folded field", get + "X-Note: a\r\n b\r\n\r\n", "HTTP/1.1 400"},
        {"a folded Content-Length", get + "X-Note: a\r\n Content-Length: " + Length +
                                         "\r\n\r\n" + Smuggled, "HTTP/1.1 400"},
        {"Transfer-Encoding twice", get + "Transfer-Encoding: chunked\r\nTransfer-Encoding: "
                                          "chunked\r\n\r\n0\r\n\r\n" + Smuggled, "HTTP/1.1 400"},
        {"an unknown coding", get + "Transfer-Encoding: gzip\r\n\r\n" + Smuggled, "HTTP/1.1 501"},
        {"chunked after another coding", get + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"
                                               + Smuggled, "HTTP/1.1 501"},
        {"a coding and a length", get + "Transfer-Encoding: chunked\r\nContent-Length: " +
                                       Length + "\r\n\r\n" + Smuggled, "HTTP/1.1 400"},
        {"a coding in HTTP/1.0", "HEAD " + Installer + " HTTP/1.0\r\nTransfer-Encoding: "
                                 "chunked\r\n\r\n0\r\n\r\n" + Smuggled, "HTTP/1.1 400"},
        {"0xFF inside a name", get + "Content-Len\xffgth: " + Length + "\r\n\r\n" + Smuggled,
         "HTTP/1.1 400", AndTheNext},
        {"0xFF inside the path", "HEAD /files/ABC/1.0/setup.e\xffxe HTTP/1.1\r\nHost: a\r\n\r\n",
         "HTTP/1.1 404"},
        {"0xFF in a value", get + "X-Note: \xff\r\n\r\n", "HTTP/1.1 200"},
        {"a tab in a value", get + "X-Note: a\tb\r\n\r\n", "HTTP/1.1 200"},
        {"NUL in a value", get + "X-Note: a" + std::string(1, '\0') + "b\r\n\r\n",
         "HTTP/1.1 400"},
        {"a bare CR in a field", get + "X-Note: a\rContent-Length: 5\r\n\r\n", "HTTP/1.1 400"},
        {"a bare CR in the request line", "HEAD " + Installer + "\r HTTP/1.1\r\nHost: a\r\n\r\n",
         "HTTP/1.1 400"},
        {"no Host", "HEAD " + Installer + " HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
        {"two Host fields", get + "Host: b\r\n\r\n", "HTTP/1.1 400"},
        {"a Host with a path", "HEAD " + Installer + " HTTP/1.1\r\nHost: a/b\r\n\r\n",
         "HTTP/1.1 400"},
        {"HTTP/1.0 without Host", "HEAD " + Installer + " HTTP/1.0\r\n\r\n", "HTTP/1.1 200"},
        {"a later 1.x", "HEAD " + Installer + " HTTP/1.2\r\nHost: a\r\n\r\n", "HTTP/1.1 200"},
        {"version 9.9", "HEAD " + Installer + " HTTP/9.9\r\nHost: a\r\n\r\n", "HTTP/1.1 505"},
        {"version 2.0", "HEAD " + Installer + " HTTP/2.0\r\nHost: a\r\n\r\n", "HTTP/1.1 505"},
        {"a version in lower case", "HEAD " + Installer + " http/1.1\r\nHost: a\r\n\r\n",
         "HTTP/1.1 400"},
        {"a version with more digits", "HEAD " + Installer + " HTTP/1.10\r\nHost: a\r\n\r\n",
         "HTTP/1.1 400", Statuses{"HTTP/1.1 200"}},
        // nginx takes it for HTTP/0.9, which has no status line.
        {"no version", "HEAD " + Installer + "\r\nHost: a\r\n\r\n", "HTTP/1.1 400", Statuses{}},
        {"two spaces", "HEAD  " + Installer + " HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 400",
         Statuses{"HTTP/1.1 200"}},
        {"space before the method", " " + get + "\r\n", "HTTP/1.1 400"},
        {"a space at a field's start", get + " X-Note: a\r\n\r\n", "HTTP/1.1 400"},
        {"a field without colon", get + "X-Note\r\n\r\n", "HTTP/1.1 400", Statuses{"HTTP/1.1 200"}},
        {"a method that is not a token", "HE(D " + Installer + " HTTP/1.1\r\nHost: a\r\n\r\n",
         "HTTP/1.1 400"},
        {"another method", "DELETE " + Installer + " HTTP/1.1\r\nHost: a\r\n\r\n",
         "HTTP/1.1 405"},
    };
}

// Each head is answered with one status, never two answers: a second one
// would mean the body was read as a request, as a proxy in front would not.
TEST_F(Framing, EachHeadGetsTheStatusAFrontProxyWouldAgreeWith)
{
    const std::vector<Case> cases = HeadCases();
    for (const auto& testCase : cases)
    {
        const std::string reply = Exchange(testCase.bytes);
        EXPECT_EQ(StatusLines(reply), std::vector<std::string>{testCase.status}) << testCase.name;
    }
    // One line per request, and none for the request that was never sent.
    ASSERT_TRUE(server->WaitForLines(1 + cases.size(), std::chrono::seconds(10)));
    const auto lines = server->Lines();
    EXPECT_EQ(lines.size(), 1 + cases.size()) << ::testing::PrintToString(lines);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("/smuggled"), std::string::npos) << line;
}

// The same table against nginx serving the same release: where the table
// names no other status, a proxy in front of either server sees the same.
class FramingBesideNginx : public StaticSiteFixture
{
};

TEST_F(FramingBesideNginx, EachHeadGetsTheStatusTheTableGivesNginx)
{
    Publish("ABC", "1.0", "setup.exe", SomeBytes(1000, 3));
    for (const auto& testCase : HeadCases())
    {
        const Statuses wanted = testCase.nginx.value_or(Statuses{testCase.status});
        const std::string reply = ExchangeWith(nginx->Port(), testCase.bytes);
        EXPECT_EQ(StatusLines(reply), wanted) << testCase.name;
    }
}
// The byte count of a line is the body the connection took: none for HEAD,
// the whole file for GET, the refusal's text for a refused head.
TEST_F(Framing, EachLogLineCountsTheBodyBytesSent)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"GET " + Installer + " HTTP/1.1\r\nHost: a\r\n\r\n", "\" 200 1000 "},
        {"HEAD " + Installer + " HTTP/1.1\r\nHost: a\r\n\r\n", "\" 200 0 "},
        {"GET " + Installer + " HTTP/1.1\r\nHost: a\r\nRange: bytes=10-19\r\n\r\n",
         "\" 206 10 "},
        {"GET " + Installer + " HTTP/1.1\r\n\r\n", "\" 400 12 "},  // "Bad Request\n"
    };
    for (const auto& testCase : cases)
        Exchange(testCase.first);
    ASSERT_TRUE(server->WaitForLines(1 + cases.size(), std::chrono::seconds(10)));
    const auto lines = server->Lines();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NE(lines[1 + i].find(cases[i].second), std::string::npos)
            << lines[1 + i] << " wanted " << cases[i].second;
}
} // namespace
} // namespace Quorvel::Testing
