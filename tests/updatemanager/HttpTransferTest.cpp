#include "updatemanager/src/HttpTransfer.h"

#include "common/CLog.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Ports.h"
#include "tests/support/TestServer.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;
using std::chrono::milliseconds;

class HttpTransferTest : public ::testing::Test
{
protected:
    // Requests `url` and reads the whole body into `out`.
    void Fetch(const std::string& url, std::ostream& out, const FieldMap& fields = {})
    {
        transfer.Request(url, fields);
        for (int guard = 0; transfer.HasMore() && guard < 1000000; ++guard)
            transfer.ReadChunk(out);
    }

    std::string Fetch(const std::string& url, const FieldMap& fields = {})
    {
        std::ostringstream body;
        Fetch(url, body, fields);
        return body.str();
    }

    bool Logged(const std::string& text) const { return log.Contains(text); }

    LogCapture log{LogDebug};
    TestServer server;
    HttpTransfer transfer;
};

TEST_F(HttpTransferTest, AWholeFileIsReadToItsAnnouncedEnd)
{
    const std::string content = PatternBytes(100000);
    server.ServeFile("/files/setup.exe", content);

    EXPECT_EQ(Fetch(server.Url("/files/setup.exe")), content);
    EXPECT_TRUE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(transfer.ContentLength(), 100000);
    EXPECT_EQ(transfer.Received(), 100000);
    EXPECT_DOUBLE_EQ(transfer.Progress(), 1.0);
    EXPECT_EQ(transfer.Extension(), ".exe");
    EXPECT_FALSE(server.LastRequest().HasField("Range"));
    EXPECT_TRUE(Logged("Request URI: /files/setup.exe"));
}

// The count describes the request in hand: before its first byte it stands
// at the request's offset, whatever an earlier request on the same transfer
// received (else the bar shows the last download's 100 % at the start).
TEST_F(HttpTransferTest, EachRequestCountsFromItsOwnOffset)
{
    server.ServeFile("/a.bin", PatternBytes(100000));
    server.ServeFile("/b.bin", PatternBytes(50000));
    Fetch(server.Url("/a.bin"));
    ASSERT_EQ(transfer.Received(), 100000);

    for (const int64_t offset : {int64_t(0), int64_t(1000)})
    {
        transfer.SetOffset(offset);
        transfer.Request(server.Url("/b.bin"), {});
        ASSERT_TRUE(transfer.IsOk());
        EXPECT_EQ(transfer.Received(), offset);
        EXPECT_DOUBLE_EQ(transfer.Progress(), static_cast<double>(offset) / 50000.0);
    }
}

TEST_F(HttpTransferTest, AnOffsetAsksForTheRestWithAnOpenRange)
{
    const std::string content = PatternBytes(50000);
    server.ServeFile("/f.bin", content);
    // The downloader writes into the partial file at the offset.
    std::stringstream file;
    file << content.substr(0, 1000);

    transfer.SetOffset(1000);
    Fetch(server.Url("/f.bin"), file);

    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=1000-");
    EXPECT_EQ(file.str(), content);
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(transfer.ContentLength(), 49000);
    EXPECT_EQ(transfer.Offset(), 1000);
    EXPECT_EQ(transfer.Received(), 50000);
    EXPECT_DOUBLE_EQ(transfer.Progress(), 1.0);
}

TEST_F(HttpTransferTest, AWholeBodyForARangedRequestResetsTheOffset)
{
    const std::string content = PatternBytes(30000);
    server.ServeFile("/f.bin", content, FileOptions{false, ""});

    transfer.SetOffset(5000);
    const std::string body = Fetch(server.Url("/f.bin"));

    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=5000-");
    EXPECT_EQ(body, content);
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(transfer.Offset(), 0) << "the body starts at byte 0, not at the old offset";
    EXPECT_EQ(transfer.ContentLength(), 30000);
    EXPECT_DOUBLE_EQ(transfer.Progress(), 1.0);
}

TEST_F(HttpTransferTest, ANotSatisfiableRangeAtTheEndCountsAsComplete)
{
    server.ServeFile("/f.bin", PatternBytes(5000));

    transfer.SetOffset(5000);
    transfer.Request(server.Url("/f.bin"), {});

    EXPECT_TRUE(transfer.IsOk());
    EXPECT_EQ(transfer.ContentLength(), 0);
    EXPECT_FALSE(transfer.HasMore());
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
}

TEST_F(HttpTransferTest, ANotSatisfiableRangePastTheEndFails)
{
    server.ServeFile("/f.bin", PatternBytes(5000));

    transfer.SetOffset(6000);
    transfer.Request(server.Url("/f.bin"), {});

    EXPECT_FALSE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
    EXPECT_TRUE(Logged("Request /f.bin failed,\n  response:\nHTTP/1.1 416"));
}

struct RangeAnswerCase
{
    const char* name;
    const char* contentRange; // nullptr: no such field
    TransferResult result;
    const char* logged;
};

class UnreadableContentRange : public HttpTransferTest,
                               public ::testing::WithParamInterface<RangeAnswerCase>
{
};

TEST_P(UnreadableContentRange, EndsTheRequestWithoutAcceptingIt)
{
    const RangeAnswerCase& answer = GetParam();
    Response response{416, "", {}};
    if (answer.contentRange != nullptr)
        response.headers.emplace_back("Content-Range", answer.contentRange);
    server.Serve("/r", response);

    transfer.SetOffset(5000);
    transfer.Request(server.Url("/r"), {});

    EXPECT_FALSE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), answer.result);
    EXPECT_TRUE(Logged(answer.logged));
    EXPECT_FALSE(transfer.HasMore());
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransfer, UnreadableContentRange,
    ::testing::Values(
        RangeAnswerCase{"StarTotal", "bytes */*", TransferResult::Failed,
                        "Bad response header: Content-Range: bytes */*"},
        RangeAnswerCase{"NoDigits", "bytes */", TransferResult::Failed,
                        "Bad response header: Content-Range: bytes */"},
        RangeAnswerCase{"TotalOutOfRange", "bytes */99999999999999999999", TransferResult::Failed,
                        "Bad response header: Content-Range: bytes */99999999999999999999"},
        RangeAnswerCase{"NoSlash", "bytes 0-10", TransferResult::Failed, "Request /r failed,"},
        // The server did answer: a missing field is not a failed connection.
        RangeAnswerCase{"NoField", nullptr, TransferResult::Failed, "Request /r failed,"}),
    [](const auto& info) { return std::string(info.param.name); });

class BodyWithoutLength : public HttpTransferTest,
                          public ::testing::WithParamInterface<BodyFraming>
{
};

TEST_P(BodyWithoutLength, IsReadToItsEndAndParsedAsJson)
{
    std::string json = "{\"version\": \"2.1.0\", \"notes\": \"";
    json += std::string(20000, 'x') + "\"}";
    server.Serve("/api/resources", Response{200, json, {}, GetParam()});

    boost::property_tree::ptree tree;
    ASSERT_TRUE(transfer.GetJson(server.Url("/api/resources"), tree, {}));

    EXPECT_EQ(tree.get<std::string>("version"), "2.1.0");
    EXPECT_EQ(transfer.ContentLength(), -1);
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_DOUBLE_EQ(transfer.Progress(), 0.0) << "no total, no fraction";
}

INSTANTIATE_TEST_SUITE_P(HttpTransfer, BodyWithoutLength,
                         ::testing::Values(BodyFraming::Chunked, BodyFraming::CloseDelimited),
                         [](const auto& info) {
                             return info.param == BodyFraming::Chunked ? "Chunked"
                                                                       : "CloseDelimited";
                         });

TEST_F(HttpTransferTest, ABodyCutShortIsInterrupted)
{
    const std::string content = PatternBytes(100000);
    server.ServeBody("/cut.bin", CutBody(content, 30000));

    const std::string body = Fetch(server.Url("/cut.bin"));

    EXPECT_EQ(transfer.Result(), TransferResult::Interrupted);
    EXPECT_EQ(body, content.substr(0, 30000));
    EXPECT_EQ(transfer.Received(), 30000);
    EXPECT_FALSE(transfer.HasMore());
}

TEST_F(HttpTransferTest, AnInterruptedDownloadResumesWhereItBroke)
{
    const std::string content = PatternBytes(100000);
    server.ServeBody("/cut.bin", CutBody(content, 40000));
    server.ServeFile("/whole.bin", content);
    std::stringstream file;
    Fetch(server.Url("/cut.bin"), file);
    ASSERT_EQ(transfer.Result(), TransferResult::Interrupted);

    transfer.SetOffset(transfer.Received());
    Fetch(server.Url("/whole.bin"), file);

    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=40000-");
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(file.str(), content);
}

TEST_F(HttpTransferTest, ABrokenStreamAfterTheOutputReachedTheEndFails)
{
    // The output already holds the whole length (for example a partial file
    // that was longer than the offset), so the break cannot be resumed.
    const std::string content = PatternBytes(20000);
    server.ServeBody("/cut.bin", CutBody(content, 5000));
    std::stringstream file;
    file << content;

    Fetch(server.Url("/cut.bin"), file);

    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
}

TEST_F(HttpTransferTest, ANotFoundAnswerIsReportedWithItsResponse)
{
    transfer.Request(server.Url("/missing.exe"), {});

    EXPECT_FALSE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
    EXPECT_FALSE(transfer.HasMore());
    EXPECT_TRUE(Logged("Request /missing.exe failed,\n  response:\nHTTP/1.1 404 Not Found\r\n"));
    EXPECT_TRUE(Logged("\r\n\r\nNot Found\n"));
}

TEST_F(HttpTransferTest, GetJsonFailsForARejectedAnswerAndForBadJson)
{
    server.Serve("/bad", Response{200, "{\"version\": ", {}});
    boost::property_tree::ptree tree;

    EXPECT_FALSE(transfer.GetJson(server.Url("/nothing"), tree, {}));
    EXPECT_EQ(transfer.Result(), TransferResult::Failed);

    EXPECT_FALSE(transfer.GetJson(server.Url("/bad"), tree, {}));
    EXPECT_TRUE(Logged("Invalid json format Response: "));
    EXPECT_TRUE(Logged("Received:\n{\"version\": "));
}

TEST_F(HttpTransferTest, GetJsonRefusesAnAnswerNestedDeepEnoughToExhaustTheStack)
{
    // The recursive reader overflows the stack somewhere past ten thousand levels.
    server.Serve("/deep", Response{200, std::string(100000, '[') + std::string(100000, ']'), {}});
    boost::property_tree::ptree tree;

    EXPECT_FALSE(transfer.GetJson(server.Url("/deep"), tree, {}));
    EXPECT_TRUE(Logged("Invalid json format Response: "));
    EXPECT_TRUE(Logged("nesting too deep"));
}

TEST_F(HttpTransferTest, GetJsonReportsAnInterruptedAnswer)
{
    server.ServeBody("/json",
                     CutBody("{\"version\": \"1.0\", \"padding\": \"....\"}", 10));
    boost::property_tree::ptree tree;

    EXPECT_FALSE(transfer.GetJson(server.Url("/json"), tree, {}));
    EXPECT_EQ(transfer.Result(), TransferResult::Interrupted);
    EXPECT_TRUE(Logged("Failed to get resources, connection interrupted."));
}

TEST_F(HttpTransferTest, AnUnreachableServerIsAConnectionFailure)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/x.json";
    boost::property_tree::ptree tree;

    EXPECT_FALSE(transfer.GetJson(url, tree, {}));

    EXPECT_EQ(transfer.Result(), TransferResult::ConnectionFailed);
    EXPECT_FALSE(transfer.IsOk());
    EXPECT_TRUE(Logged("Error connecting to " + url + ": "));
}

TEST_F(HttpTransferTest, AConnectionClosedBeforeTheAnswerIsAConnectionFailure)
{
    server.Serve("/drop",
                 [](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse&) {
                     TestServer::DropConnection(request);
                 });

    transfer.Request(server.Url("/drop"), {});

    EXPECT_EQ(transfer.Result(), TransferResult::ConnectionFailed);
    EXPECT_TRUE(Logged("Error connecting to " + server.Url("/drop") + ": "));
}

TEST_F(HttpTransferTest, AnUnparsableUrlThrowsAndChangesNothing)
{
    server.ServeFile("/f.exe", "data");
    Fetch(server.Url("/f.exe"));
    ASSERT_TRUE(transfer.IsOk());

    EXPECT_THROW(transfer.Request("http://127.0.0.1:99999999/f.exe", {}), Poco::SyntaxException);
    EXPECT_TRUE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), TransferResult::None);
    EXPECT_EQ(transfer.Extension(), ".exe");
}

TEST_F(HttpTransferTest, AUrlWithoutSchemeIsRequestedOverHttp)
{
    server.ServeFile("/f.exe", "data");

    EXPECT_EQ(Fetch("127.0.0.1:" + std::to_string(server.Port()) + "/f.exe"), "data");
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
}

TEST_F(HttpTransferTest, ASchemeInCapitalsIsRecognised)
{
    server.ServeFile("/f.exe", "data");

    EXPECT_EQ(Fetch("HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/f.exe"), "data");
}

TEST_F(HttpTransferTest, EachServerGetsItsOwnSession)
{
    TestServer other;
    server.ServeFile("/f", "first server");
    other.ServeFile("/f", "second server");

    EXPECT_EQ(Fetch(server.Url("/f")), "first server");
    EXPECT_EQ(Fetch(other.Url("/f")), "second server");
    EXPECT_EQ(Fetch(server.Url("/f", "localhost")), "first server");
    EXPECT_EQ(Fetch(server.Url("/f")), "first server");
    EXPECT_EQ(server.LastRequest().Field("Host"), "127.0.0.1:" + std::to_string(server.Port()));
}

TEST_F(HttpTransferTest, FieldMapEntriesAreSentAndTheOffsetDecidesTheRange)
{
    server.ServeFile("/f", PatternBytes(100));

    transfer.SetOffset(10);
    Fetch(server.Url("/f"), {{"X-QV-Channel", "beta"}, {"range", "bytes=0-"}});

    EXPECT_EQ(server.LastRequest().Field("X-QV-Channel"), "beta");
    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=10-");

    transfer.SetOffset(0);
    Fetch(server.Url("/f"), {{"X-QV-Channel", "beta"}});
    EXPECT_FALSE(server.LastRequest().HasField("Range"));
}

struct TargetCase
{
    const char* name;
    const char* pathAndQuery;
    const char* target;
};

class RequestTarget : public HttpTransferTest, public ::testing::WithParamInterface<TargetCase>
{
};

TEST_P(RequestTarget, IsEscapedOnce)
{
    transfer.Request(server.Url(GetParam().pathAndQuery), {});

    EXPECT_EQ(server.LastRequest().target, GetParam().target);
    EXPECT_TRUE(Logged(std::string("Request URI: ") + GetParam().target));
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransfer, RequestTarget,
    ::testing::Values(
        TargetCase{"SemicolonsAndCommas", "/api/resources/soft/ABC;DEF,G/windows/latest",
                   "/api/resources/soft/ABC%3BDEF%2CG/windows/latest"},
        TargetCase{"EmptyPath", "", "/"},
        TargetCase{"EscapedBlank", "/dl/My%20Setup.exe", "/dl/My%20Setup.exe"},
        TargetCase{"RawBlank", "/dl/My Setup.exe", "/dl/My%20Setup.exe"},
        TargetCase{"NonAscii", "/dl/\xc3\xbc.exe", "/dl/%C3%BC.exe"},
        TargetCase{"IllegalInPath", "/a|b^c", "/a%7Cb%5Ec"},
        TargetCase{"PlainQuery", "/f?a=1&b=x-y.z_~", "/f?a=1&b=x-y.z_~"},
        TargetCase{"QuerySeparators", "/f?list=a;b,c", "/f?list=a%3Bb%2Cc"},
        TargetCase{"EscapedQueryStaysAsWritten", "/f?sig=ab%2Bc%3D", "/f?sig=ab%2Bc%3D"},
        TargetCase{"RawQueryCharacters", "/f?q=a b|\"c\"%", "/f?q=a%20b%7C%22c%22%25"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExtensionCase
{
    const char* name;
    const char* path;
    const char* contentDisposition; // "" for none
    const char* extension;
};

class ExtensionOfContent : public HttpTransferTest,
                           public ::testing::WithParamInterface<ExtensionCase>
{
};

TEST_P(ExtensionOfContent, FollowsTheUrlAndTheContentDisposition)
{
    server.ServeFile(GetParam().path, "data", FileOptions{true, GetParam().contentDisposition});

    Fetch(server.Url(GetParam().path));

    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(transfer.Extension(), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransfer, ExtensionOfContent,
    ::testing::Values(ExtensionCase{"FromTheLastSegment", "/dl/v2.1/setup.exe", "", ".exe"},
                      ExtensionCase{"OnlyTheLastDot", "/dl/tool.tar.gz", "", ".gz"},
                      ExtensionCase{"TrailingSlashSkipped", "/dl/tool.zip/", "", ".zip"},
                      ExtensionCase{"NoDot", "/dl/download", "", ""},
                      ExtensionCase{"NoSegment", "/", "", ""},
                      ExtensionCase{"QuotedFileName", "/dl/download",
                                    "attachment; filename=\"setup.exe\"", ".exe"},
                      ExtensionCase{"FileNameOverridesUrl", "/dl/setup.msi",
                                    "attachment; filename=tool.zip", ".zip"},
                      ExtensionCase{"BlankCutsTheName", "/dl/setup.msi",
                                    "attachment; filename=\"a b.zip\"", ".msi"},
                      ExtensionCase{"ExtendedFormIgnored", "/dl/setup.msi",
                                    "attachment; filename*=UTF-8''a.zip", ".msi"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferTest, ARedirectChainIsFollowedWithTheSameFields)
{
    const std::string content = PatternBytes(20000);
    server.Redirect("/start", server.Url("/hop/one"), 302);
    server.Redirect("/hop/one", "two", 301);                 // relative to /hop/
    server.Redirect("/hop/two", "/final/download", 307);     // absolute path
    server.ServeFile("/final/download", content,
                     FileOptions{true, "attachment; filename=\"tool.zip\""});

    transfer.SetOffset(500);
    const std::string body = Fetch(server.Url("/start"), {{"X-QV-Channel", "beta"}});

    EXPECT_EQ(body, content.substr(500));
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(transfer.Extension(), ".zip");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].target, "/hop/two");
    for (const auto& request : requests)
    {
        EXPECT_EQ(request.Field("Range"), "bytes=500-") << request.target;
        EXPECT_EQ(request.Field("X-QV-Channel"), "beta") << request.target;
    }
    EXPECT_EQ(log.Count("Redirected to "), 3u);
    EXPECT_TRUE(Logged("Redirected to " + server.Url("/hop/two")));
}

TEST_F(HttpTransferTest, EveryRedirectStatusIsFollowed)
{
    server.ServeFile("/target", "moved here");
    for (int status : {301, 302, 303, 307, 308})
    {
        server.Redirect("/from", "/target", status);
        EXPECT_EQ(Fetch(server.Url("/from")), "moved here") << status;
        EXPECT_EQ(transfer.Result(), TransferResult::Complete) << status;
    }
}

TEST_F(HttpTransferTest, ARedirectWithoutLocationFails)
{
    server.Redirect("/from", "", 302);

    transfer.Request(server.Url("/from"), {});

    EXPECT_FALSE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
    EXPECT_TRUE(Logged("Request /from failed,\n  response:\nHTTP/1.1 302"));
}

TEST_F(HttpTransferTest, TenRedirectsAreFollowedButNotEleven)
{
    // /ten0 -> ... -> /ten10 holds the file after ten hops; /eleven needs one more.
    for (int hop = 0; hop < 10; ++hop)
        server.Redirect("/ten" + std::to_string(hop), "/ten" + std::to_string(hop + 1));
    server.ServeFile("/ten10", "after ten");
    server.Redirect("/eleven", "/ten0");

    EXPECT_EQ(Fetch(server.Url("/ten0")), "after ten");
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);

    server.ClearRequests();
    transfer.Request(server.Url("/eleven"), {});
    EXPECT_FALSE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
    EXPECT_FALSE(transfer.HasMore());
    EXPECT_EQ(server.Requests().size(), 11u);
    EXPECT_TRUE(Logged("Too many redirects"));
}

TEST_F(HttpTransferTest, CredentialsGoToTheSameHostOnlyAndStayOutOfTheLog)
{
    server.Redirect("/same", "/file");
    server.Redirect("/other", server.Url("/file", "localhost"));
    server.ServeFile("/file", "secret data");
    const std::string base = "http://anna:s3cr%3At@127.0.0.1:" + std::to_string(server.Port());

    EXPECT_EQ(Fetch(base + "/same"), "secret data");
    const auto sameHost = server.Requests();
    ASSERT_EQ(sameHost.size(), 2u);
    // "anna:s3cr:t" in Base64.
    EXPECT_EQ(sameHost[0].Field("Authorization"), "Basic YW5uYTpzM2NyOnQ=");
    EXPECT_EQ(sameHost[1].Field("Authorization"), "Basic YW5uYTpzM2NyOnQ=");
    EXPECT_TRUE(Logged("Authenticate with anna"));

    server.ClearRequests();
    EXPECT_EQ(Fetch(base + "/other"), "secret data");
    const auto otherHost = server.Requests();
    ASSERT_EQ(otherHost.size(), 2u);
    EXPECT_TRUE(otherHost[0].HasField("Authorization"));
    EXPECT_FALSE(otherHost[1].HasField("Authorization")) << "localhost is another host";

    const std::string unreachable =
        "http://anna:s3cr%3At@127.0.0.1:" + std::to_string(FreeLoopbackPort());
    transfer.Request(unreachable + "/f", {});
    EXPECT_TRUE(Logged("Error connecting to http://anna:***@127.0.0.1:"));
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("s3cr"), std::string::npos) << message;
}

TEST_F(HttpTransferTest, ASlowBodyIsHandedOnAsItArrives)
{
    const std::string content = PatternBytes(2000);
    server.ServeBody("/slow", ScriptedBody().Trickle(content, 100, std::chrono::milliseconds(20)));

    transfer.Request(server.Url("/slow"), {});
    std::ostringstream body;
    std::vector<int64_t> chunks;
    while (transfer.HasMore())
        if (const int64_t count = transfer.ReadChunk(body); count > 0)
            chunks.push_back(count);

    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(body.str(), content);
    EXPECT_GT(chunks.size(), 1u) << "a chunk waits only for the next bytes, not for 8192";
}

TEST_F(HttpTransferTest, AStalledServerTimesOutAsInterrupted)
{
    // The stall outlasts the session's receive time-out but not the
    // library's default of a minute, after which the body would be complete.
    const std::string content = PatternBytes(10000);
    server.ServeBody("/stall", ScriptedBody()
                                   .Send(content.substr(0, 4000))
                                   .Wait(std::chrono::seconds(25))
                                   .Send(content.substr(4000)));

    const std::string body = Fetch(server.Url("/stall"));

    EXPECT_EQ(transfer.Result(), TransferResult::Interrupted);
    EXPECT_EQ(body, content.substr(0, 4000));
}

TEST_F(HttpTransferTest, AChunkedBodyCutBeforeItsLastChunkIsInterrupted)
{
    const std::string content = PatternBytes(100000, 4);
    FileOptions chunked;
    chunked.framing = BodyFraming::Chunked;
    chunked.cuts = {60000};
    server.ServeFile("/cut.bin", content, chunked);

    EXPECT_EQ(Fetch(server.Url("/cut.bin")), content.substr(0, 60000));
    EXPECT_EQ(transfer.Result(), TransferResult::Interrupted);
    EXPECT_TRUE(Logged("The connection ended before the body's last chunk."));

    // Past the planned cuts the same route sends the body whole.
    EXPECT_EQ(Fetch(server.Url("/cut.bin")), content);
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_TRUE(transfer.IsChunked());

    chunked.cuts = {10};
    server.ServeFile("/cut.json", "{\"resources\": []}", chunked);
    boost::property_tree::ptree tree;
    EXPECT_FALSE(transfer.GetJson(server.Url("/cut.json"), tree, {}));
    EXPECT_TRUE(Logged("Failed to get resources, connection interrupted."));
}

TEST_F(HttpTransferTest, ARangedAnswerTellsItsStartSizeAndValidator)
{
    const std::string content = PatternBytes(5000, 6);
    server.ServeFile("/f.bin", content, FileOptions(true, "", "\"e1\""));
    transfer.SetOffset(1000);
    EXPECT_EQ(Fetch(server.Url("/f.bin")), content.substr(1000));
    EXPECT_EQ(transfer.Status(), 206);
    EXPECT_EQ(transfer.RangeStart(), 1000);
    EXPECT_EQ(transfer.ResourceSize(), 5000);
    EXPECT_EQ(transfer.Validator(), "\"e1\"");

    // Another validator in If-Range: the whole body, and the size is its length.
    EXPECT_EQ(Fetch(server.Url("/f.bin"), {{"If-Range", "\"e0\""}}), content);
    EXPECT_EQ(transfer.Status(), 200);
    EXPECT_EQ(transfer.RangeStart(), -1);
    EXPECT_EQ(transfer.ResourceSize(), 5000);
    EXPECT_EQ(transfer.Offset(), 0);
}

ScriptedBody Endless(int status, int64_t length)
{
    return EndlessBody(
        status, length < 0 ? BodyFraming::Chunked : BodyFraming::ContentLength, length);
}

// A byte every 100 ms, without end.
ScriptedBody Dripping(int status)
{
    return ScriptedBody(status, BodyFraming::Chunked)
        .Send(PatternBytes(1, 7))
        .Wait(milliseconds(100))
        .Endless();
}

// Hostile answers: bodies without end, bodies that drip, error bodies of
// either kind. Each ends the request with a bounded log and bounded memory.
struct BoundedInputCase
{
    const char* name;
    ScriptedBody body;
    bool json; // the resources answer (GetJson) rather than a download request
    const char* logged;
};

class BoundedInput : public HttpTransferTest,
                     public ::testing::WithParamInterface<BoundedInputCase>
{
};

TEST_P(BoundedInput, EndsTheRequestWithABoundedLog)
{
    const BoundedInputCase& input = GetParam();
    server.ServeBody("/hostile", input.body);

    if (input.json)
    {
        boost::property_tree::ptree tree;
        EXPECT_FALSE(transfer.GetJson(server.Url("/hostile"), tree, {}));
    }
    else
    {
        transfer.Request(server.Url("/hostile"), {});
        EXPECT_FALSE(transfer.IsOk());
        EXPECT_FALSE(transfer.HasMore());
    }

    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
    EXPECT_TRUE(Logged(input.logged));
    for (const std::string& message : log.Messages())
        EXPECT_LT(message.size(), 16384u) << message.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransfer, BoundedInput,
    ::testing::Values(
        BoundedInputCase{"EndlessErrorBody", Endless(404, -1), false,
                         "(the rest of the error body was not read)"},
        BoundedInputCase{"AnnouncedErrorBodyOfAGigabyte", Endless(500, int64_t{1} << 30), false,
                         "(the rest of the error body was not read)"},
        BoundedInputCase{"DrippingErrorBody", Dripping(404), false,
                         "(the rest of the error body was not read)"},
        BoundedInputCase{"EndlessAnswer", Endless(200, -1), true,
                         "The resources answer is longer than 4194304 bytes"},
        BoundedInputCase{"AnswerAnnouncedAsAGigabyte", Endless(200, int64_t{1} << 30), true,
                         "The resources answer announces 1073741824 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferTest, TheLoggedCopyOfABadAnswerIsItsBeginningOnly)
{
    std::string answer = "{\"resources\": [" + std::string(1 << 20, ' ');
    server.Serve("/bad", Response{200, answer, {}});
    boost::property_tree::ptree tree;

    EXPECT_FALSE(transfer.GetJson(server.Url("/bad"), tree, {}));

    EXPECT_TRUE(Logged("Received:\n{\"resources\": ["));
    EXPECT_TRUE(Logged("... (1048591 bytes in all)"));
    for (const std::string& message : log.Messages())
        EXPECT_LT(message.size(), 16384u) << message.substr(0, 200);
}

// A password in a "Location" field stays out of every log line: the debug
// dump of the head, the report of a redirect that is not followed, and a
// location the URL parser refuses (raw '/', '?' or '#' in the password).
struct LocationCase
{
    const char* name;
    int status;
    const char* location; // "PORT" stands for the server's port
};

class LocationPassword : public HttpTransferTest,
                         public ::testing::WithParamInterface<LocationCase>
{
};

TEST_P(LocationPassword, StaysOutOfTheLog)
{
    std::string location = GetParam().location;
    location.replace(location.find("PORT"), 4, std::to_string(server.Port()));
    server.Serve("/moved", Response{GetParam().status, "Moved\n", {{"Location", location}}});
    server.ServeFile("/file", "data");

    Fetch(server.Url("/moved"));

    EXPECT_TRUE(Logged("anna:***@"));
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("s3c"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransfer, LocationPassword,
    ::testing::Values(
        LocationCase{"FollowedRedirect", 302, "http://anna:s3cret@127.0.0.1:PORT/file"},
        LocationCase{"RedirectNotFollowed", 300, "http://anna:s3cret@127.0.0.1:PORT/file"},
        LocationCase{"RawSlashInPassword", 302, "http://anna:s3c/ret@127.0.0.1:PORT/file"},
        LocationCase{"RawQuestionMarkInPassword", 302, "http://anna:s3c?ret@127.0.0.1:PORT/file"},
        LocationCase{"RawHashInPassword", 302, "http://anna:s3c#ret@127.0.0.1:PORT/file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferTest, AResourcesAnswerThatDripsEndsAtTheTimeLimit)
{
    server.ServeBody("/drip", Dripping(200));
    transfer.SetAnswerTimeLimit(std::chrono::seconds(1));
    boost::property_tree::ptree tree;

    EXPECT_FALSE(transfer.GetJson(server.Url("/drip"), tree, {}));

    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
    EXPECT_TRUE(Logged("The resources answer took longer than 1 s."));
}

TEST_F(HttpTransferTest, AStopEndsTheReadingOfTheResourcesAnswer)
{
    server.ServeBody("/drip", Dripping(200));
    transfer.SetStopCheck([this] { return server.SentBytes("/drip") >= 3; });
    boost::property_tree::ptree tree;

    EXPECT_FALSE(transfer.GetJson(server.Url("/drip"), tree, {}));

    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
    EXPECT_TRUE(Logged("The resources request was stopped."));
}
} // namespace
} // namespace Quorvel::Testing
