#include "updatemanager/src/HttpTransfer.h"
#include "updatemanager/src/ssl/CaFile.h"
#include "updatemanager/src/ssl/SSLContextInitializer.h"

#include "common/CLog.h"
#include "platform/Process.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestServer.h"
#include "tests/support/Tinyproxy.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Process.h>
#include <Poco/TemporaryFile.h>

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

const std::string Probe = std::string(TEST_BIN_DIR) + "/transfer_probe";
const std::string Peer = std::string(TEST_BIN_DIR) + "/transfer_tls_peer";

// One transfer in a fresh process (transfer_probe): the TLS set-up runs once
// per process, so each trust configuration gets a process of its own.
struct ProbeRun
{
    int exitCode = -1;
    std::string log;

    TransferResult Result() const { return static_cast<TransferResult>(exitCode); }
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    size_t Count(const std::string& text) const
    {
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
};

struct ProbeSetting
{
    std::string bundleFile;                 // the bundle's PEM text comes from this file
    std::optional<std::string> sslCertFile; // the default store's file; unset when empty
    std::vector<std::string> environment;   // further NAME=VALUE entries
    std::vector<std::string> prefix;        // a command the probe runs under (ip netns exec)
    std::string bodyFile;
};

ProbeRun RunProbe(const TempDir& dir, const ProbeSetting& setting, const std::string& url)
{
    static std::atomic<int> runs{0};
    const std::string logFile = dir / ("probe-" + std::to_string(runs++) + ".log");
    std::vector<std::string> argv = setting.prefix;
    argv.insert(argv.end(), {"/usr/bin/env", "-u", "SSL_CERT_FILE", "-u", "SSL_CERT_DIR",
                             "QUORVEL_LOG_FILE=" + logFile, "QUORVEL_LOG_LEVEL=0"});
    if (setting.sslCertFile)
        argv.push_back("SSL_CERT_FILE=" + *setting.sslCertFile);
    argv.insert(argv.end(), setting.environment.begin(), setting.environment.end());
    argv.insert(argv.end(), {"/usr/bin/timeout", "60", Probe, "--bundle", setting.bundleFile});
    if (!setting.bodyFile.empty())
        argv.insert(argv.end(), {"--body", setting.bodyFile});
    argv.push_back(url);

    const auto outcome = Quorvel::Platform::RunAndWait(argv[0], argv);
    ProbeRun run;
    run.exitCode = outcome.exited ? outcome.exitCode : -1;
    run.log = ReadFile(logFile);
    return run;
}

bool IsEmptyFolder(const fs::path& folder)
{
    return fs::is_directory(folder) && fs::directory_iterator(folder) == fs::directory_iterator();
}

// The servers and bundle files the probe cases share.
class TlsFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const TestCertificates& certificates = TestCertificates::Shared();
        shared = new Shared{TestServer::Https(certificates.Localhost()),
                            TestServer::Https(certificates.LocalhostFromUntrustedCa()),
                            TestServer(), TempDir()};
        shared->trusted.ServeFile("/setup.exe", "trusted payload");
        shared->untrusted.ServeFile("/setup.exe", "untrusted payload");
        shared->plain.ServeFile("/plain.exe", "plain payload");
        shared->trusted.Redirect("/down", shared->plain.Url("/plain.exe"));
        shared->plain.Redirect("/up", shared->trusted.Url("/setup.exe"));
        WriteFile(EmptyBundle(), "");
        WriteFile(BothCas(), ReadFile(certificates.UntrustedCaFile()) + "\n" +
                                 ReadFile(certificates.CaFile()));
    }

    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    static std::string TrustedCa() { return TestCertificates::Shared().CaFile(); }
    static std::string EmptyBundle() { return shared->files / "empty.pem"; }
    static std::string BothCas() { return shared->files / "both.pem"; }

    struct Shared
    {
        TestServer trusted;
        TestServer untrusted;
        TestServer plain;
        TempDir files;
    };
    static Shared* shared;

    TempDir dir;
};

TlsFixture::Shared* TlsFixture::shared = nullptr;

enum class Bundle
{
    TrustedCa,
    Empty,
    BothCas
};

enum class Target
{
    Trusted,
    Untrusted,
    TrustedInCapitals,
    TrustedToPlain,
    PlainToTrusted,
};

struct TrustCase
{
    const char* name;
    Bundle bundle;
    bool defaultStoreHasTestCa; // SSL_CERT_FILE names the test CA
    Target target;
    TransferResult result;
    const char* body; // nullptr: none expected
    std::vector<std::string> logged;
};

class TlsTrust : public TlsFixture, public ::testing::WithParamInterface<TrustCase>
{
protected:
    static std::string BundleFile(Bundle bundle)
    {
        switch (bundle)
        {
        case Bundle::TrustedCa:
            return TrustedCa();
        case Bundle::Empty:
            return EmptyBundle();
        case Bundle::BothCas:
            return BothCas();
        }
        return "";
    }

    static std::string Url(Target target)
    {
        switch (target)
        {
        case Target::Trusted:
            return shared->trusted.Url("/setup.exe");
        case Target::Untrusted:
            return shared->untrusted.Url("/setup.exe");
        case Target::TrustedInCapitals:
            return "HTTPS" + shared->trusted.Url("/setup.exe").substr(5);
        case Target::TrustedToPlain:
            return shared->trusted.Url("/down");
        case Target::PlainToTrusted:
            return shared->plain.Url("/up");
        }
        return "";
    }
};

TEST_P(TlsTrust, DecidesTheTransfer)
{
    const TrustCase& trust = GetParam();
    ProbeSetting setting{BundleFile(trust.bundle), std::nullopt, {}, {}, dir / "body"};
    if (trust.defaultStoreHasTestCa)
        setting.sslCertFile = TrustedCa();

    const ProbeRun run = RunProbe(dir, setting, Url(trust.target));

    EXPECT_EQ(run.Result(), trust.result) << run.log;
    for (const std::string& text : trust.logged)
        EXPECT_TRUE(run.Logged(text)) << "missing \"" << text << "\" in\n" << run.log;
    if (trust.body != nullptr)
    {
        EXPECT_EQ(ReadFile(dir / "body"), trust.body);
    }
    if (trust.target == Target::TrustedToPlain)
    {
        for (const auto& request : shared->plain.Requests())
            EXPECT_NE(request.target, "/plain.exe") << "the refused redirect was followed";
    }
}

const std::string Rejected = "| web             | error  | Certificate rejected: ";

INSTANTIATE_TEST_SUITE_P(
    SslContext, TlsTrust,
    ::testing::Values(
        TrustCase{"AcceptedByTheBundle", Bundle::TrustedCa, false, Target::Trusted,
                  TransferResult::Complete, "trusted payload",
                  {"TLS client context ready, CA bundle loaded from "}},
        TrustCase{"AcceptedByTheDefaultStore", Bundle::Empty, true, Target::Trusted,
                  TransferResult::Complete, "trusted payload",
                  {"TLS client context ready, CA bundle empty"}},
        TrustCase{"EveryCertificateOfTheBundleCounts", Bundle::BothCas, false, Target::Untrusted,
                  TransferResult::Complete, "untrusted payload", {}},
        TrustCase{"SchemeInCapitalsUsesTls", Bundle::TrustedCa, false, Target::TrustedInCapitals,
                  TransferResult::Complete, "trusted payload", {}},
        TrustCase{"RejectedWhenTheCaIsUnknown", Bundle::TrustedCa, true, Target::Untrusted,
                  TransferResult::ConnectionFailed, nullptr,
                  {Rejected + "unable to get local issuer certificate; error number: 20; depth: 0; "
                              "issuer: CN=Quorvel Untrusted Test CA; subject: CN=localhost; "
                              "serial number: ",
                   "; valid from: ", "; valid until: ", " GMT; now: ",
                   "Error connecting to https://127.0.0.1:"}},
        TrustCase{"RejectedByTheDefaultStoreAlone", Bundle::Empty, false,
                  Target::Trusted, TransferResult::ConnectionFailed, nullptr,
                  {Rejected + "unable to get local issuer certificate",
                   "issuer: CN=Quorvel Test CA; subject: CN=localhost",
                   "Error connecting to https://127.0.0.1:"}},
        TrustCase{"HttpsToHttpRedirectIsRefused", Bundle::TrustedCa, false, Target::TrustedToPlain,
                  TransferResult::Failed, nullptr,
                  {"Redirect from https to http refused: http://127.0.0.1:"}},
        TrustCase{"HttpToHttpsRedirectIsFollowed", Bundle::TrustedCa, false, Target::PlainToTrusted,
                  TransferResult::Complete, "trusted payload",
                  {"Redirected to https://127.0.0.1:"}}),
    [](const auto& info) { return std::string(info.param.name); });

// HTTPS through a real proxy's CONNECT tunnel (tinyproxy): the certificate is
// checked against the target as without a proxy, and the proxy sees only the
// tunnel's host and port. tinyproxy refuses a CONNECT without or with wrong
// credentials by 401 (not 407); any refusal of the tunnel is the proxy's.
struct TunnelCase
{
    const char* name;
    const char* proxyPassword; // "" for a proxy without authentication
    const char* userInfo;      // in https_proxy, "" for none
    bool trustedTarget;
    TransferResult result;
    const char* body; // nullptr: none expected
    std::vector<std::string> logged;
};

class TlsThroughProxy : public TlsFixture, public ::testing::WithParamInterface<TunnelCase>
{
};

TEST_P(TlsThroughProxy, TunnelsToTheTargetAndChecksItsCertificate)
{
    if (!Tinyproxy::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    const TunnelCase& tunnel = GetParam();
    Tinyproxy::Options options;
    if (*tunnel.proxyPassword != '\0')
        options = {"bob", tunnel.proxyPassword};
    Tinyproxy proxy(options);
    const TestServer& target = tunnel.trustedTarget ? shared->trusted : shared->untrusted;
    ProbeSetting setting{TrustedCa(), std::nullopt,
                         {"https_proxy=" + proxy.Url(tunnel.userInfo), "http_proxy=", "no_proxy="},
                         {}, dir / "body"};

    const ProbeRun run = RunProbe(dir, setting, target.Url("/setup.exe"));

    EXPECT_EQ(run.Result(), tunnel.result) << run.log;
    for (std::string text : tunnel.logged)
    {
        if (const size_t at = text.find("PROXYPORT"); at != std::string::npos)
            text.replace(at, 9, std::to_string(proxy.Port()));
        EXPECT_TRUE(run.Logged(text)) << "missing \"" << text << "\" in\n" << run.log;
    }
    if (tunnel.body != nullptr)
    {
        EXPECT_EQ(ReadFile(dir / "body"), tunnel.body);
    }
    const std::string proxyLog = proxy.Log();
    EXPECT_NE(proxyLog.find("CONNECT 127.0.0.1:" + std::to_string(target.Port())),
              std::string::npos)
        << proxyLog;
    EXPECT_EQ(proxyLog.find("/setup.exe"), std::string::npos) << "the path stays in the tunnel";
    EXPECT_FALSE(run.Logged("s3cret")) << run.log;
}

INSTANTIATE_TEST_SUITE_P(
    SslContext, TlsThroughProxy,
    ::testing::Values(
        TunnelCase{"ATrustedTargetIsReached", "", "", true, TransferResult::Complete,
                   "trusted payload",
                   {"Proxy for https://127.0.0.1:", ": http://127.0.0.1:PROXYPORT (https_proxy)"}},
        TunnelCase{"AnUntrustedTargetIsStillRefused", "", "", false,
                   TransferResult::ConnectionFailed, nullptr,
                   {Rejected + "unable to get local issuer certificate",
                    "through the proxy http://127.0.0.1:PROXYPORT (https_proxy): "}},
        TunnelCase{"TheProxyAcceptsTheCredentials", "s3cret", "bob:s3cret", true,
                   TransferResult::Complete, "trusted payload",
                   {": http://bob:***@127.0.0.1:PROXYPORT (https_proxy)"}},
        TunnelCase{"MissingCredentialsAreAConnectionFailure", "right", "", true,
                   TransferResult::ConnectionFailed, nullptr,
                   {"through the proxy http://127.0.0.1:PROXYPORT (https_proxy): ",
                    "Cannot establish proxy connection: Unauthorized"}},
        TunnelCase{"WrongCredentialsAreAConnectionFailure", "right", "bob:s3cret", true,
                   TransferResult::ConnectionFailed, nullptr,
                   {"through the proxy http://bob:***@127.0.0.1:PROXYPORT (https_proxy): ",
                    "Cannot establish proxy connection: Unauthorized"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderCase
{
    const char* name;
    bool temporaryFolderWritable;
    bool profileWritable;
    bool defaultStoreHasTestCa;
    TransferResult result;
    size_t writeFailures; // "Cannot write the CA file: " lines
};

class CaFileFolders : public TlsFixture, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P(CaFileFolders, FallBackInOrderAndLeaveNoFileBehind)
{
    const FolderCase& folders = GetParam();
    const fs::path temporary = dir.Path() / "tmp";
    const fs::path profile = dir.Path() / "home";
    // Even root cannot create a file in a folder that does not exist.
    if (folders.temporaryFolderWritable)
        fs::create_directories(temporary);
    if (folders.profileWritable)
        fs::create_directories(profile);
    ProbeSetting setting{TrustedCa(), std::nullopt,
                         {"TMPDIR=" + temporary.string(), "HOME=" + profile.string()}, {}, ""};
    if (folders.defaultStoreHasTestCa)
        setting.sslCertFile = TrustedCa();

    const ProbeRun run = RunProbe(dir, setting, shared->trusted.Url("/setup.exe"));

    EXPECT_EQ(run.Result(), folders.result) << run.log;
    EXPECT_EQ(run.Count("Cannot write the CA file: "), folders.writeFailures) << run.log;
    if (folders.temporaryFolderWritable)
    {
        EXPECT_TRUE(run.Logged("CA bundle loaded from " + temporary.string() + "/tmp")) << run.log;
        EXPECT_TRUE(IsEmptyFolder(temporary));
    }
    else if (folders.profileWritable)
    {
        EXPECT_TRUE(run.Logged("CA bundle loaded from " + profile.string() + "/tmp")) << run.log;
    }
    if (folders.profileWritable)
    {
        EXPECT_TRUE(IsEmptyFolder(profile));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SslContext, CaFileFolders,
    ::testing::Values(
        // The resources folder is never defined here, so it stands for the
        // temporary folder a second time.
        FolderCase{"TemporaryFolderFirst", true, true, false, TransferResult::Complete, 0},
        FolderCase{"ProfileWhenTheTemporaryFolderFails", false, true, false,
                   TransferResult::Complete, 2},
        FolderCase{"LibraryDefaultWhenEveryFolderFails", false, false, true,
                   TransferResult::Complete, 3},
        FolderCase{"BundleMissingWhenEveryFolderFails", false, false, false,
                   TransferResult::ConnectionFailed, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The counter that Poco::TemporaryFile puts into its names, as six base-26
// letters, least significant first.
std::string WithCounter(const std::string& name, unsigned long counter)
{
    std::string next = name;
    for (size_t i = next.size() - 6; i < next.size(); ++i)
    {
        next[i] = static_cast<char>('a' + counter % 26);
        counter /= 26;
    }
    return next;
}

unsigned long CounterOf(const std::string& name)
{
    unsigned long counter = 0;
    for (size_t i = name.size(); i-- > name.size() - 6;)
        counter = counter * 26 + static_cast<unsigned long>(name[i] - 'a');
    return counter;
}

TEST(CaFile, WritesOneLinePerEntryAndRemovesTheFile)
{
    LogCapture log;
    TempDir dir;
    std::string path;
    {
        Poco::Quorvel::CaFile file(dir.Path().string(), {"-----BEGIN CERTIFICATE-----", "AAAA",
                                                         "-----END CERTIFICATE-----"});
        path = file.Path();
        EXPECT_EQ(fs::path(path).parent_path(), dir.Path());
        EXPECT_EQ(ReadFile(path), "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
        EXPECT_TRUE(log.Contains("Writing the CA file " + path));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(CaFile, TakesANewNameWhenThePredictableOneIsTaken)
{
    TempDir dir;
    const std::string victim = dir / "victim";
    WriteFile(victim, "keep me");
    // Plant links at the names the next three attempts will get.
    const std::string probe = Poco::TemporaryFile::tempName(dir.Path().string());
    std::vector<std::string> planted;
    for (unsigned long step = 1; step <= 3; ++step)
    {
        planted.push_back(WithCounter(probe, CounterOf(probe) + step));
        fs::create_symlink(victim, planted.back());
    }

    std::string path;
    {
        Poco::Quorvel::CaFile file(dir.Path().string(), {"CA"});
        path = file.Path();
        EXPECT_EQ(path, WithCounter(probe, CounterOf(probe) + 4));
        EXPECT_EQ(ReadFile(path), "CA\n");
    }
    EXPECT_EQ(ReadFile(victim), "keep me");
    for (const std::string& link : planted)
        EXPECT_TRUE(fs::is_symlink(link)) << "someone else's entry was removed: " << link;
    EXPECT_FALSE(fs::exists(path));
}

TEST(CaFile, AMissingFolderThrows)
{
    TempDir dir;
    EXPECT_THROW(Poco::Quorvel::CaFile((dir.Path() / "missing").string(), {"CA"}), Poco::Exception);
}

TEST(SslContextInitializerOnce, ASecondInitializerChangesNothing)
{
    Poco::Quorvel::SSLContextInitializer first;
    Poco::Net::SSLManager& manager = Poco::Net::SSLManager::instance();
    EXPECT_TRUE(manager.privateKeyFactoryMgr().hasFactory("MyEmptyPassphraseHandler"));
    const auto context = manager.defaultClientContext();
    const auto certificateHandler = manager.clientCertificateHandler();
    const auto passphraseHandler = manager.clientPassphraseHandler();

    LogCapture log;
    Poco::Quorvel::SSLContextInitializer second;

    EXPECT_EQ(manager.defaultClientContext().get(), context.get());
    EXPECT_EQ(manager.clientCertificateHandler().get(), certificateHandler.get());
    EXPECT_EQ(manager.clientPassphraseHandler().get(), passphraseHandler.get());
    EXPECT_TRUE(log.Lines().empty());
}

std::string FindIp()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (Poco::File(path).exists())
            return path;
    return "";
}

// Two network namespaces of this test joined by a veth pair: the client side
// has 10.231.0.1, the server side 10.231.0.2, and neither reaches anything
// else. Unique names keep parallel runs apart; both go with the object.
class NamespacePair
{
public:
    static constexpr const char* ServerAddress = "10.231.0.2";

    explicit NamespacePair(std::string ip) : ip(std::move(ip))
    {
        static std::atomic<int> counter{0};
        const std::string base =
            "qv-tls-" + std::to_string(Poco::Process::id()) + "-" + std::to_string(counter++);
        client = base + "-c";
        server = base + "-s";
    }

    ~NamespacePair()
    {
        for (const std::string& name : created)
            Ip({"netns", "del", name});
    }

    // False when the namespaces cannot be made (not root, no network namespaces).
    bool Create()
    {
        for (const std::string& name : {client, server})
        {
            if (!Ip({"netns", "add", name}))
                return false;
            created.push_back(name);
        }
        return Ip({"-n", client, "link", "add", "veth0", "type", "veth", "peer", "name", "veth1",
                   "netns", server}) &&
               Ip({"-n", client, "addr", "add", "10.231.0.1/30", "dev", "veth0"}) &&
               Ip({"-n", server, "addr", "add", std::string(ServerAddress) + "/30", "dev",
                   "veth1"}) &&
               Ip({"-n", client, "link", "set", "veth0", "up"}) &&
               Ip({"-n", server, "link", "set", "veth1", "up"});
    }

    std::vector<std::string> InClient() const { return {ip, "netns", "exec", client}; }
    std::vector<std::string> InServer() const { return {"netns", "exec", server}; }
    const std::string& IpPath() const { return ip; }

private:
    bool Ip(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{"ip"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Quorvel::Platform::RunAndWait(ip, argv).Succeeded();
    }

    std::string ip;
    std::string client;
    std::string server;
    std::vector<std::string> created;
};

// transfer_tls_peer running in the server namespace; killed with the object.
class PeerProcess
{
public:
    PeerProcess(const NamespacePair& pair, const std::string& readyFile,
                const std::vector<CertificateFiles>& certificates)
    {
        std::vector<std::string> arguments = pair.InServer();
        arguments.insert(arguments.end(), {Peer, NamespacePair::ServerAddress, readyFile});
        for (const auto& files : certificates)
            arguments.insert(arguments.end(), {files.certificate, files.key});
        handle = std::make_unique<Poco::ProcessHandle>(
            Poco::Process::launch(pair.IpPath(), arguments));
    }

    ~PeerProcess()
    {
        if (handle->tryWait() == -1)
            Poco::Process::kill(*handle);
        handle->wait();
    }

    bool Running() const { return handle->tryWait() == -1; }

private:
    std::unique_ptr<Poco::ProcessHandle> handle;
};

std::vector<std::string> WaitForPorts(const std::string& readyFile, const PeerProcess& peer)
{
    bool ready = false;
    WaitUntil(
        [&] {
            if (!peer.Running())
                return true;
            ready = fs::exists(readyFile);
            return ready;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(20));
    if (!ready)
        return {};
    return SplitLines(ReadFile(readyFile));
}

TEST(SslHostName, ACertificateForAnotherHostIsRefused)
{
    // With relaxed verification the library skips the host-name check for
    // loopback hosts, so the server must sit at an address of its own.
    const std::string ip = FindIp();
    if (ip.empty())
        GTEST_SKIP() << "the ip tool (iproute2) is not installed";
    NamespacePair pair(ip);
    if (!pair.Create())
        GTEST_SKIP() << "cannot create network namespaces; this test needs root";

    TempDir dir;
    const TestCertificates& certificates = TestCertificates::Shared();
    const auto rightHost = certificates.Issue(NamespacePair::ServerAddress,
                                              {std::string("DNS:") + NamespacePair::ServerAddress,
                                               std::string("IP:") + NamespacePair::ServerAddress});
    // The loopback certificate is accepted on 127.0.0.1 (see TlsTrust); here
    // it names another host.
    PeerProcess peer(pair, dir / "ports", {certificates.Localhost(), rightHost});
    const auto ports = WaitForPorts(dir / "ports", peer);
    ASSERT_EQ(ports.size(), 2u) << "the peer did not start";
    const std::string base = std::string("https://") + NamespacePair::ServerAddress + ":";
    ProbeSetting setting{TestCertificates::Shared().CaFile(), std::nullopt, {}, pair.InClient(),
                         dir / "body"};

    const ProbeRun wrongHost = RunProbe(dir, setting, base + ports[0] + "/setup.exe");
    const ProbeRun matchingHost = RunProbe(dir, setting, base + ports[1] + "/setup.exe");

    EXPECT_EQ(wrongHost.Result(), TransferResult::ConnectionFailed) << wrongHost.log;
    // The chain verifies, so the rejecting handler has nothing to say: the
    // library checks the name after the handshake.
    EXPECT_TRUE(wrongHost.Logged("Error connecting to " + base + ports[0] + "/setup.exe: "
                                 "Certificate validation error: Unacceptable certificate from " +
                                 NamespacePair::ServerAddress))
        << wrongHost.log;
    EXPECT_FALSE(wrongHost.Logged("Certificate rejected: ")) << wrongHost.log;
    EXPECT_TRUE(wrongHost.Logged("Failure cause: certificate not valid for this host: "
                                 "Unacceptable certificate from " +
                                 std::string(NamespacePair::ServerAddress)))
        << wrongHost.log;
    EXPECT_EQ(matchingHost.Result(), TransferResult::Complete) << matchingHost.log;
    EXPECT_EQ(ReadFile(dir / "body"), "hello from the peer\n");
}
} // namespace
} // namespace Quorvel::Testing
