// The bundled server speaking HTTPS with a certificate from a test CA, and
// the real updater bringing a product up to date from it: answer and
// installer both over TLS, trusted through SSL_CERT_FILE as a system store
// would be; and the same through a proxy's CONNECT tunnel.
#include "tests/updater/gui/support/ProcessSupport.h"

#include "tests/support/Polling.h"
#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/Tinyproxy.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>

namespace Quorvel::Testing
{
namespace
{
const std::string UpdaterProgram = std::string(TEST_BIN_DIR) + "/updater";
const std::string ServerProgram = std::string(TEST_BIN_DIR) + "/resources-server";
const std::string RecorderProgram = std::string(TEST_BIN_DIR) + "/record_arguments";
const std::string Sku = "QVTLS";
constexpr int ToolTimeoutMs = 60000;
constexpr int UpdateTimeoutMs = 90000;

class HttpsUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const std::string& program : {UpdaterProgram, ServerProgram, RecorderProgram})
            ASSERT_TRUE(boost::filesystem::exists(program)) << program;
        ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
        boost::filesystem::create_directories(home);
        boost::filesystem::create_directories(site);
        StartServer();
        ASSERT_NE(server, nullptr) << "resources-server did not serve HTTPS";
        Publish("3.1");
    }

    void TearDown() override
    {
        if (HasFailure() && updater != nullptr)
            std::cout << "updater output:\n" << updater->Output() << "\nerrors:\n"
                      << updater->Errors() << "\nlog:\n" << ReadFile(temp / "updater.log")
                      << std::endl;
        updater.reset();
    }

    // A port found free can be taken before the server binds it: try again then.
    void StartServer()
    {
        const CertificateFiles& certificate = TestCertificates::Shared().Localhost();
        for (int attempt = 0; attempt < 5 && server == nullptr; ++attempt)
        {
            port = FreeLoopbackPort();
            auto started = std::make_unique<ChildProcess>(
                ServerProgram,
                std::vector<std::string>{"serve", "--folder", site, "--port",
                                         std::to_string(port), "--tls-cert",
                                         certificate.certificate, "--tls-key", certificate.key},
                std::map<std::string, std::string>{});
            if (WaitUntil([&] { return !started->IsRunning() || AcceptsConnections(port); },
                          std::chrono::seconds(10), std::chrono::milliseconds(20)) &&
                started->IsRunning())
                server = std::move(started);
        }
    }

    std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port); }

    void Publish(const std::string& version)
    {
        const std::string installer = temp / ("setup-" + version + ".sh");
        WriteFile(installer, "#!/bin/sh\nset -e\n"
                             "echo \"$@\" >> '" + installerRuns + "'\n"
                             "mkdir -p '" + productFolder + "'\n"
                             "cp '" + RecorderProgram + "' '" + Product() + "'\n"
                             "echo '" + version + "' > '" + productFolder + "/version'\n");
        ChildProcess publish(ServerProgram,
                             {"publish", "--folder", site, "--sku", Sku, "--version", version,
                              "--installer", installer, "--base-url", BaseUrl()},
                             {});
        ASSERT_TRUE(publish.Wait(ToolTimeoutMs)) << "publish did not end";
        ASSERT_EQ(publish.ExitCode(), 0) << publish.Errors();
    }

    int Update(const std::string& trustedCa, const std::map<std::string, std::string>& extra = {})
    {
        auto environment = UpdaterEnvironment(display.Name(), home, temp / "updater.log");
        environment["SSL_CERT_FILE"] = trustedCa;
        for (const auto& [name, value] : extra)
            environment[name] = value;
        updater = std::make_unique<ChildProcess>(
            UpdaterProgram,
            std::vector<std::string>{"--product-sku", Sku, "--server", BaseUrl(), "--",
                                     Product(), relaunchRecord},
            environment);
        return updater->Wait(UpdateTimeoutMs) ? updater->ExitCode() : -1;
    }

    // The server's request lines, once it has stopped.
    std::string ServerLog()
    {
        server->Terminate();
        server->Wait(ToolTimeoutMs);
        return server->Output();
    }

    std::string Product() const { return productFolder + "/product"; }

    TempDir temp;
    const std::string site = temp / "site";
    const std::string home = temp / "home";
    const std::string productFolder = temp / "home/product";
    const std::string installerRuns = temp / "installer-runs.txt";
    const std::string relaunchRecord = temp / "relaunched.txt";
    uint16_t port = 0;
    PrivateDisplay display;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<ChildProcess> updater;
};

TEST_F(HttpsUpdate, TheUpdaterInstallsAReleaseServedOverHttpsAndRelaunchesTheProduct)
{
    EXPECT_EQ(Update(TestCertificates::Shared().CaFile()), 0);

    EXPECT_EQ(SplitLines(ReadFile(installerRuns)), std::vector<std::string>{"/VERYSILENT"});
    EXPECT_EQ(SplitLines(ReadFile(productFolder + "/version")), std::vector<std::string>{"3.1"});
    EXPECT_EQ(SplitLines(ReadFile(relaunchRecord)),
              std::vector<std::string>{"[" + relaunchRecord + "]"});
    const std::string log = ServerLog();
    EXPECT_NE(log.find("on https://127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /api/resources/soft/" + Sku + "/"), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /files/" + Sku + "/3.1/setup-3.1.sh HTTP/1.1\" 200"),
              std::string::npos)
        << log;
}

TEST_F(HttpsUpdate, AServerCertificateFromACaTheUpdaterDoesNotTrustInstallsNothing)
{
    EXPECT_NE(Update(TestCertificates::Shared().UntrustedCaFile()), -1);

    EXPECT_FALSE(boost::filesystem::exists(installerRuns));
    EXPECT_FALSE(boost::filesystem::exists(Product()));
    const std::string log = ServerLog();
    EXPECT_EQ(log.find("\"GET /"), std::string::npos) << log;
}
TEST_F(HttpsUpdate, TheUpdaterUpdatesThroughAnAuthenticatingProxy)
{
    if (!Tinyproxy::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    Tinyproxy proxy({"bob", "s3cret"});

    EXPECT_EQ(Update(TestCertificates::Shared().CaFile(),
                     {{"https_proxy", proxy.Url("bob:s3cret")}, {"no_proxy", ""}}),
              0);

    EXPECT_EQ(SplitLines(ReadFile(productFolder + "/version")), std::vector<std::string>{"3.1"});
    EXPECT_EQ(SplitLines(ReadFile(relaunchRecord)),
              std::vector<std::string>{"[" + relaunchRecord + "]"});
    // The answer and the installer, each through a tunnel of its own or one kept.
    const std::string proxyLog = proxy.Log();
    EXPECT_NE(proxyLog.find("CONNECT 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << proxyLog;
    const std::string log = ServerLog();
    EXPECT_NE(log.find("\"GET /api/resources/soft/" + Sku + "/"), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /files/" + Sku + "/3.1/setup-3.1.sh HTTP/1.1\" 200"),
              std::string::npos)
        << log;
    const std::string updaterLog = ReadFile(temp / "updater.log");
    EXPECT_NE(updaterLog.find("Proxy for https://127.0.0.1:" + std::to_string(port) +
                              ": http://bob:***@127.0.0.1:" + std::to_string(proxy.Port()) +
                              " (https_proxy)"),
              std::string::npos)
        << updaterLog;
    EXPECT_EQ(updaterLog.find("s3cret"), std::string::npos);
}

TEST_F(HttpsUpdate, AProxyThatIsDownInstallsNothingAndReachesNoServer)
{
    EXPECT_NE(Update(TestCertificates::Shared().CaFile(),
                     {{"https_proxy", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort())},
                      {"no_proxy", ""}}),
              -1);

    EXPECT_FALSE(boost::filesystem::exists(installerRuns));
    const std::string log = ServerLog();
    EXPECT_EQ(log.find("\"GET /"), std::string::npos) << log;
}
} // namespace
} // namespace Quorvel::Testing
