// The transfer behind a real proxy (Debian's tinyproxy on a loopback port),
// plain HTTP: requests, resumes, redirect hops and the answer go through the
// proxy the environment names; no_proxy, credentials, a refusing proxy and a
// proxy that is down. HTTPS through the proxy's CONNECT is in SslContextTest
// (the TLS set-up runs once per process).

#include "updatemanager/src/HttpTransfer.h"

#include "common/CLog.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Ports.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestServer.h"
#include "tests/support/Tinyproxy.h"

#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

class HttpTransferProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Tinyproxy::Available())
            GTEST_SKIP() << "tinyproxy is not installed";
        // Whatever the test's own environment says must not decide.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            environment.Set(name, std::nullopt);
    }

    // Tinyproxy with `options`, named by http_proxy with `userInfo`.
    void UseProxy(const Tinyproxy::Options& options = {}, const std::string& userInfo = "")
    {
        proxy = std::make_unique<Tinyproxy>(options);
        environment.Set("http_proxy", proxy->Url(userInfo));
    }

    std::string Fetch(const std::string& url)
    {
        std::ostringstream body;
        transfer.Request(url, {});
        for (int guard = 0; transfer.HasMore() && guard < 1000000; ++guard)
            transfer.ReadChunk(body);
        return body.str();
    }

    void ExpectNoSecretLogged(const std::string& secret) const
    {
        for (const std::string& message : log.Messages())
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }

    EnvironmentScope environment;
    LogCapture log{LogDebug};
    TestServer server;
    std::unique_ptr<Tinyproxy> proxy;
    HttpTransfer transfer;
};

TEST_F(HttpTransferProxyTest, ADownloadGoesThroughTheProxyAndResumesThere)
{
    UseProxy();
    const std::string content = PatternBytes(100000);
    server.ServeBody("/cut.bin", CutBody(content, 40000));
    server.ServeFile("/setup.bin", content);

    std::stringstream file;
    file << Fetch(server.Url("/cut.bin"));
    ASSERT_EQ(transfer.Result(), TransferResult::Interrupted);
    transfer.SetOffset(transfer.Received());
    file << Fetch(server.Url("/setup.bin"));

    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(file.str(), content);
    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=40000-") << "the Range reached the server";
    const std::string proxyLog = proxy->Log();
    EXPECT_NE(proxyLog.find("GET " + server.Url("/cut.bin")), std::string::npos) << proxyLog;
    EXPECT_NE(proxyLog.find("GET " + server.Url("/setup.bin")), std::string::npos) << proxyLog;
    EXPECT_EQ(log.Count("Proxy for http://127.0.0.1:" + std::to_string(server.Port()) + ": " +
                        proxy->Url() + " (http_proxy)"),
              1u)
        << "one line per host";
}

TEST_F(HttpTransferProxyTest, TheResourcesAnswerComesThroughTheProxy)
{
    UseProxy();
    server.Serve("/api/resources/soft/ABC/linux/latest",
                 Response{200, "{\"resources\": []}", {{"Content-Type", "application/json"}}});
    boost::property_tree::ptree tree;

    EXPECT_TRUE(transfer.GetJson(server.Url("/api/resources/soft/ABC/linux/latest"), tree, {}));

    EXPECT_EQ(proxy->RequestCount(), 1u);
}

TEST_F(HttpTransferProxyTest, EachRedirectHopIsDecidedForItsOwnHost)
{
    UseProxy();
    environment.Set("no_proxy", "localhost");
    server.Redirect("/start", server.Url("/direct", "localhost"));
    server.Redirect("/direct", server.Url("/proxied"));
    server.ServeFile("/proxied", "at the end");

    EXPECT_EQ(Fetch(server.Url("/start")), "at the end");

    const std::string proxyLog = proxy->Log();
    EXPECT_NE(proxyLog.find("GET " + server.Url("/start")), std::string::npos) << proxyLog;
    EXPECT_EQ(proxyLog.find("/direct"), std::string::npos) << proxyLog;
    EXPECT_NE(proxyLog.find("GET " + server.Url("/proxied")), std::string::npos) << proxyLog;
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_TRUE(log.Contains("No proxy for http://localhost:" + std::to_string(server.Port()) +
                             " (no_proxy)"));
}

struct BypassCase
{
    const char* name;
    const char* variable;
    const char* value;
};

class ProxyBypass : public HttpTransferProxyTest, public ::testing::WithParamInterface<BypassCase>
{
};

TEST_P(ProxyBypass, LeavesTheProxyUntouched)
{
    proxy = std::make_unique<Tinyproxy>();
    const std::string value = GetParam().value;
    if (std::string(GetParam().variable) == "HTTP_PROXY")
        environment.Set("HTTP_PROXY", proxy->Url());
    else
    {
        environment.Set("http_proxy", proxy->Url());
        environment.Set(GetParam().variable, value);
    }
    server.ServeFile("/f", "direct");

    EXPECT_EQ(Fetch(server.Url("/f")), "direct");
    EXPECT_EQ(proxy->RequestCount(), 0u) << proxy->Log();
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransferProxy, ProxyBypass,
    ::testing::Values(BypassCase{"NoProxyAddress", "no_proxy", "example.org,127.0.0.1"},
                      BypassCase{"NoProxyStar", "no_proxy", "*"},
                      BypassCase{"NoProxyCidr", "NO_PROXY", "127.0.0.0/8"},
                      BypassCase{"UpperCaseHttpProxyIsIgnored", "HTTP_PROXY", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferProxyTest, BasicCredentialsFromTheProxyUrlAreAccepted)
{
    // The password "pa.ss-w0rd" with its dot escaped: it is decoded before use.
    UseProxy({"bob", "pa.ss-w0rd"}, "bob:pa%2Ess-w0rd");
    server.ServeFile("/f", "through");

    EXPECT_EQ(Fetch(server.Url("/f")), "through");
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_FALSE(server.LastRequest().HasField("Proxy-Authorization"))
        << "the proxy keeps the credentials";
    EXPECT_TRUE(log.Contains("(http_proxy)"));
    ExpectNoSecretLogged("w0rd");
}

TEST_F(HttpTransferProxyTest, AProxyWithoutCredentialsIsSentNoAuthorization)
{
    // A test server plays the proxy so that the request it is sent is seen.
    TestServer plainProxy;
    plainProxy.Serve(server.Url("/f"), Response{200, "through", {}});
    environment.Set("http_proxy", "http://127.0.0.1:" + std::to_string(plainProxy.Port()));

    EXPECT_EQ(Fetch(server.Url("/f")), "through");
    ASSERT_EQ(plainProxy.Requests().size(), 1u);
    EXPECT_FALSE(plainProxy.LastRequest().HasField("Proxy-Authorization"))
        << plainProxy.LastRequest().Field("Proxy-Authorization");
}

TEST_F(HttpTransferProxyTest, AProxyAnswering407EndsTheRequestAsAConnectionFailure)
{
    // tinyproxy refuses plain requests with 401, not 407 (its CONNECT refusals
    // are in SslContextTest), so a test server plays a proxy that refuses the
    // absolute URL it is sent.
    TestServer refusingProxy;
    refusingProxy.Serve(server.Url("/f"),
                        Response{407, "credentials needed\n",
                                 {{"Proxy-Authenticate", "Basic realm=\"office\""}}});
    environment.Set("http_proxy", "http://bob:wr%2Fong@127.0.0.1:" +
                                      std::to_string(refusingProxy.Port()));
    server.ServeFile("/f", "never");

    transfer.Request(server.Url("/f"), {});

    EXPECT_FALSE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), TransferResult::ConnectionFailed);
    EXPECT_TRUE(log.Contains("The proxy http://bob:***@127.0.0.1:" +
                             std::to_string(refusingProxy.Port()) +
                             " (http_proxy) refused the request: 407 Proxy Authentication Required"));
    EXPECT_EQ(refusingProxy.LastRequest().Field("Proxy-Authorization"), "Basic Ym9iOndyL29uZw==")
        << "bob:wr/ong, decoded";
    EXPECT_TRUE(server.Requests().empty());
    ExpectNoSecretLogged("wr/ong");
    ExpectNoSecretLogged("wr%2Fong");
}

TEST_F(HttpTransferProxyTest, AProxyThatIsDownFailsLikeAnUnreachableServer)
{
    const uint16_t port = FreeLoopbackPort();
    environment.Set("http_proxy", "http://bob:s3cret@127.0.0.1:" + std::to_string(port));
    server.ServeFile("/f", "never");
    boost::property_tree::ptree tree;

    EXPECT_FALSE(transfer.GetJson(server.Url("/f"), tree, {}));

    EXPECT_EQ(transfer.Result(), TransferResult::ConnectionFailed);
    EXPECT_TRUE(log.Contains("Error connecting to " + server.Url("/f") +
                             " through the proxy http://bob:***@127.0.0.1:" +
                             std::to_string(port) + " (http_proxy): "));
    EXPECT_TRUE(server.Requests().empty()) << "no direct connection instead";
    ExpectNoSecretLogged("s3cret");
}

TEST_F(HttpTransferProxyTest, AnUnsupportedProxyFailsRatherThanConnectingDirectly)
{
    environment.Set("http_proxy", "socks5://bob:s3cret@127.0.0.1:1080");
    server.ServeFile("/f", "never");

    transfer.Request(server.Url("/f"), {});

    EXPECT_EQ(transfer.Result(), TransferResult::ConnectionFailed);
    EXPECT_TRUE(log.Contains("http_proxy=socks5://bob:***@127.0.0.1:1080: only http:// proxies are "
                             "supported"));
    EXPECT_TRUE(server.Requests().empty());
    ExpectNoSecretLogged("s3cret");
}
} // namespace
} // namespace Quorvel::Testing
