// Signed releases through the engine, driven by the updater's own update flow:
// key pairs made by the publisher's own keygen in a temporary folder, the
// trusted keys given through the engine's test seam, and the test server
// serving a signed answer and a real installer (a shell script, or a batch
// file on Windows). A refused
// release must end in DownloadError with a log line naming the check, and
// its installer must never run.

#include "tests/updatemanager/support/EngineHarness.h"
#include "tests/updater/support/FlowHarness.h"

#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/src/TrustedKeys.h"

#include "common/BuildSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scripts.h"
#include "tests/support/TestServer.h"
#include "resources-server/src/SigningKey.h"

#include <Poco/DigestEngine.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/SHA2Engine.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

constexpr std::time_t Day = 86400;
const ProductKey Abc{"ABC", SoftType};
const std::vector<std::string> OneSilentRun{"/VERYSILENT"};

// Poco's own SHA-256: a reference beside the OpenSSL digest the engine uses.
std::string Sha256Of(const std::string& bytes)
{
    Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
    engine.update(bytes);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// A key pair made as a vendor makes one: `resources-server keygen`'s code
// writing into a folder, then the private key read back from its file.
std::unique_ptr<Tools::SigningKey> MakeKey(const TempDir& folder, const std::string& name)
{
    std::string publicKey;
    std::string error;
    const std::string keyFolder = folder / name;
    if (!Tools::SigningKey::MakeKeyPair(keyFolder, publicKey, error))
        ADD_FAILURE() << error;
    auto key = std::make_unique<Tools::SigningKey>();
    if (!key->Load(keyFolder + "/" + Tools::SigningKey::PrivateKeyName, error))
        ADD_FAILURE() << error;
    EXPECT_EQ(key->PublicKeyText(), publicKey);
    return key;
}

// What the signed entry says beside the usual members; each case changes
// one thing from what the publisher writes.
struct Signing
{
    std::string name;
    bool signedBySecondKey = false; // trusted or not depends on the case
    std::time_t expiresFromNow = 90 * Day;
    std::string answerVersion;      // not empty: the answer says this version
    bool flipInstallerByte = false; // the served file differs from the signed one
    bool unsigned_ = false;         // the entry has no statement or signature
    bool namesFirstKey = false;     // the statement names the first key, whoever signed
    bool firstForm = false;         // signed in the first statement form
    bool acceptsFirstForm = false;  // the updater still accepts that form
    bool downgrade = false;         // a signed downgrade
    std::string signedChannel;      // the statement's channel
    std::string askedChannel;       // the updater's --affinity
    std::string platform = BuildSettings::PlatformWord;
    std::string fileName = SetupFile;
    std::string expectedLine;       // the refusal's log line; empty: it installs
};

void PrintTo(const Signing& signing, std::ostream* out)
{
    *out << signing.name;
}

Signing Case(const char* name, const char* expectedLine, void (*change)(Signing&))
{
    Signing signing;
    signing.name = name;
    signing.expectedLine = expectedLine;
    change(signing);
    return signing;
}

class SignedRelease : public EngineTest
{
protected:
    ~SignedRelease() override { ClearTrustedPublicKeys(); }

    std::string ServerHost() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    // Serves the installer and an answer for it as `publish --sign-key` does,
    // changed as the case says.
    void Publish(const Signing& signing, const std::string& url = "")
    {
        std::string served = installer;
        if (signing.flipInstallerByte)
            served[served.size() - 2] ^= 1;
        server.ServeFile("/files/" + SetupFile, served);

        const Tools::SigningKey& key = signing.signedBySecondKey ? *second : *first;
        ReleaseStatement statement;
        statement.format = signing.firstForm ? 1 : 2;
        statement.sku = "ABC";
        statement.type = SoftType;
        statement.channel = signing.signedChannel;
        statement.platform = signing.platform;
        statement.fileName = signing.fileName;
        statement.version = "1.0";
        statement.size = static_cast<int64_t>(installer.size());
        statement.sha256 = Sha256Of(installer);
        statement.issued = std::time(nullptr);
        statement.expires = std::time(nullptr) + signing.expiresFromNow;
        statement.downgrade = signing.downgrade;
        statement.keyId =
            KeyIdOf((signing.namesFirstKey ? *first : key).PublicKeyText());
        const std::string text = FormatStatement(statement);

        Release release;
        release.version = signing.answerVersion.empty() ? "1.0" : signing.answerVersion;
        release.permalink = url.empty() ? server.Url("/files/" + SetupFile) : url;
        release.size = static_cast<int64_t>(served.size());
        // Whoever changed the file changed its MD5 too: only the signature can tell.
        release.checksum = Md5Of(served);
        if (!signing.unsigned_)
            release.extra = ", \"sha256\": \"" + statement.sha256 + "\", \"statement\": " +
                            JsonText(text) + ", \"signature\": \"" +
                            key.Sign(text) + "\"";
        server.Serve(ResourcesPath, Response{200, ResourcesAnswer({release}),
                                             {{"Content-Type", "application/json"}}});
    }

    size_t FileRequests() const
    {
        size_t count = 0;
        for (const auto& request : server.Requests())
            count += request.target.rfind("/files/", 0) == 0 ? 1 : 0;
        return count;
    }

    // Runs the update flow; true when the installer ran and the update ended.
    bool Update(const std::string& affinity = "", bool acceptsFirstForm = false)
    {
        Updater::FlowSettings settings;
        settings.sku = Abc.sku;
        settings.server = ServerHost();
        settings.affinity = affinity;
        RecordingView view;
        Updater::UpdateFlow flow(view, settings);
        flow.failureLinger = std::chrono::milliseconds(0);
        events.Listen(flow.Manager());
        flow.Manager().acceptsStatement1 = acceptsFirstForm;
        // The user's own state folder on every system (Windows names it by
        // the registry, not the environment).
        flow.Manager().highWaterFolder = home.Path() / "state/Quorvel/high-water";
        if (!flow.Start() || !TickUntil(flow, [&] { return view.QuitAsked(); }))
        {
            ADD_FAILURE() << "the update did not start or end: " << flow.OutcomeText();
            return false;
        }
        status = flow.FindProduct()->installer.status;
        outcome = flow.Outcome();
        return flow.RelaunchRequested() && outcome == Updater::ExitCode::Success;
    }

    TempDir keyFolder;
    const std::unique_ptr<Tools::SigningKey> first = MakeKey(keyFolder, "first");
    const std::unique_ptr<Tools::SigningKey> second = MakeKey(keyFolder, "second");
    TestServer server;
    const std::string record = home / "installer-runs";
    const std::string installer = Script().Record(record).PaddedTo(70100).Text();
    ProductStatus status = ProductStatus::Unknown;
    std::optional<Updater::ExitCode> outcome;
};

class SignedReleaseCase : public SignedRelease, public testing::WithParamInterface<Signing>
{
};

const char* const Lines[] = {"is not signed",
                             "is not valid for any trusted public key",
                             "which this updater does not trust",
                             "which this updater no longer accepts",
                             "does not match the answer, channel: signed 'beta', asked for ''",
                             "does not match the answer, platform: signed 'elsewhere'",
                             "does not match the answer, file: signed 'other-setup",
                             "does not match the answer, version: signed '1.0', answer '1.1'",
                             "expired at",
                             "Bad SHA-256 for"};

TEST_P(SignedReleaseCase, InstallsOnlyWhatTheTrustedKeySignedUnchanged)
{
    const Signing& signing = GetParam();
    OverrideTrustedPublicKeys({first->PublicKeyText()});
    Publish(signing);
    LogCapture log;
    const bool installed = Update(signing.askedChannel, signing.acceptsFirstForm);

    if (signing.expectedLine.empty())
    {
        EXPECT_TRUE(installed);
        EXPECT_EQ(RecordedRuns(record), OneSilentRun);
        for (const char* line : Lines)
            EXPECT_FALSE(log.Contains(line)) << line;
        EXPECT_FALSE(log.Contains("Not verified"));
        return;
    }
    EXPECT_FALSE(installed);
    EXPECT_EQ(outcome, Updater::ExitCode::DownloadFailed);
    EXPECT_EQ(status, ProductStatus::DownloadError);
    EXPECT_FALSE(fs::exists(record)) << "the installer ran";
    EXPECT_FALSE(fs::exists(abcFolder / (SetupFile + ".confirm")));
    // A changed file is fetched once more from the start before the download fails.
    for (const char* line : Lines)
        EXPECT_EQ(log.Count(line) > 0, signing.expectedLine == line) << line;
    EXPECT_TRUE(log.Contains("switch from download in progress to download error"));
    if (!signing.flipInstallerByte)
    {
        EXPECT_EQ(FileRequests(), 0u) << "a refused release is not even downloaded";
    }
}

INSTANTIATE_TEST_SUITE_P(
    SignedRelease, SignedReleaseCase,
    testing::Values(Case("SignedByTheTrustedKey", "", [](Signing&) {}),
                    Case("InstallerByteChanged", "Bad SHA-256 for",
                         [](Signing& s) { s.flipInstallerByte = true; }),
                    Case("VersionChangedInTheAnswer", Lines[7],
                         [](Signing& s) { s.answerVersion = "1.1"; }),
                    Case("SignedByAnotherKey", "which this updater does not trust",
                         [](Signing& s) { s.signedBySecondKey = true; }),
                    Case("NamesTheTrustedKeyButSignedByAnother",
                         "is not valid for any trusted public key",
                         [](Signing& s) { s.signedBySecondKey = s.namesFirstKey = true; }),
                    Case("FirstFormStatement", "which this updater no longer accepts",
                         [](Signing& s) { s.firstForm = true; }),
                    Case("FirstFormStatementWhileAccepted", "",
                         [](Signing& s) { s.firstForm = s.acceptsFirstForm = true; }),
                    Case("BetaReleaseServedToTheDefaultChannel", Lines[4],
                         [](Signing& s) { s.signedChannel = "beta"; }),
                    Case("BetaReleaseAskedForOnBeta", "",
                         [](Signing& s) { s.signedChannel = s.askedChannel = "beta"; }),
                    Case("DefaultReleaseAskedForOnBeta", "",
                         [](Signing& s) { s.askedChannel = "beta"; }),
                    Case("SignedForAnotherPlatform", Lines[5],
                         [](Signing& s) { s.platform = "elsewhere"; }),
                    Case("SignedForAnotherFileName", Lines[6],
                         [](Signing& s) { s.fileName = "other-" + SetupFile; }),
                    Case("Expired", "expired at", [](Signing& s) { s.expiresFromNow = -60; }),
                    Case("NotSigned", "is not signed", [](Signing& s) { s.unsigned_ = true; })),
    [](const testing::TestParamInfo<Signing>& info) { return info.param.name; });

TEST_F(SignedRelease, EitherOfTwoTrustedKeysIsAccepted)
{
    OverrideTrustedPublicKeys({first->PublicKeyText(), second->PublicKeyText()});
    for (const bool bySecond : {false, true})
    {
        fs::remove(record);
        Signing signing;
        signing.signedBySecondKey = bySecond;
        Publish(signing);
        EXPECT_TRUE(Update()) << (bySecond ? "second key" : "first key");
        EXPECT_EQ(RecordedRuns(record), OneSilentRun);
    }
}

TEST_F(SignedRelease, ADownloadResumedAfterACutIsVerifiedWhole)
{
    OverrideTrustedPublicKeys({first->PublicKeyText()});
    Publish(Signing{});
    // The first request is cut after 50000 bytes; the retry finds the file with ranges.
    TestServer* files = &server;
    const std::string content = installer;
    server.Serve("/files/" + SetupFile, [files, content](Poco::Net::HTTPServerRequest& request,
                                                     Poco::Net::HTTPServerResponse& out) {
        files->ServeFile("/files/" + SetupFile, content);
        out.setContentLength64(static_cast<int64_t>(content.size()));
        std::ostream& body = out.send();
        body.write(content.data(), 50000);
        body.flush();
        TestServer::DropConnection(request);
    });
    LogCapture log;
    EXPECT_TRUE(Update());
    EXPECT_GE(FileRequests(), 2u);
    EXPECT_EQ(RecordedRuns(record), OneSilentRun);
    EXPECT_FALSE(log.Contains("Bad SHA-256"));
}

TEST_F(SignedRelease, AConfirmedInstallerFromAnEarlierRunIsTrustedOnlyWhileItIsTheSignedOne)
{
    OverrideTrustedPublicKeys({first->PublicKeyText()});
    Publish(Signing{});
    struct Left
    {
        const char* name;
        bool changed;
    };
    for (const Left left : {Left{"the signed file", false}, Left{"a changed file", true}})
    {
        // What an earlier run left: the installer and a confirm file that
        // records the answer's size and MD5, whatever the file holds now.
        std::string onDisk = installer;
        if (left.changed)
            onDisk[onDisk.size() - 2] ^= 1;
        fs::create_directories(abcFolder);
        WriteFile((abcFolder / SetupFile).string(), onDisk);
        WriteFile((abcFolder / (SetupFile + ".confirm")).string(),
                  "{\"size\": \"" + std::to_string(installer.size()) + "\", \"checksum\": \"" +
                      Md5Of(installer) + "\", \"extension\": \"" + ScriptExtension() + "\"}\n");
        auto manager = MakeManager(ServerHost());
        manager->ProcessProduct(WindowDefinition(Abc.sku));
        LogCapture log;
        EXPECT_EQ(manager->HasConfirmedInstaller(Abc), !left.changed) << left.name;
        EXPECT_EQ(log.Contains("Bad SHA-256 for"), left.changed) << left.name;
    }
}

// With no installed version known (no scanner rule, no --installed-version)
// only the remembered version stands between the user and a replayed older
// release that is still validly signed.
TEST_F(SignedRelease, AReleaseBelowTheHighestInstalledIsRefusedUnlessASignedDowngrade)
{
    OverrideTrustedPublicKeys({first->PublicKeyText()});
    const std::string mark = home / "state/Quorvel/high-water/soft_ABC_";
    Publish(Signing{});
    ASSERT_TRUE(Update());
    EXPECT_EQ(ReadFile(mark), "1.0\n");

    fs::remove(record);
    WriteFile(mark, "2.0\n");
    {
        LogCapture log;
        EXPECT_FALSE(Update());
        EXPECT_EQ(outcome, Updater::ExitCode::DownloadFailed);
        EXPECT_TRUE(log.Contains(
            "the release of ABC 1.0 is older than one already installed (2.0)"));
        EXPECT_FALSE(fs::exists(record)) << "the older release ran";
        EXPECT_EQ(ReadFile(mark), "2.0\n");
    }

    Signing downgrade;
    downgrade.downgrade = true;
    downgrade.expiresFromNow = 7 * Day;
    Publish(downgrade);
    EXPECT_TRUE(Update());
    EXPECT_EQ(RecordedRuns(record), OneSilentRun);
    EXPECT_EQ(ReadFile(mark), "1.0\n") << "the mark follows a signed downgrade";

    // Each channel has a mark of its own.
    fs::remove(record);
    WriteFile(mark, "2.0\n");
    EXPECT_TRUE(Update("beta"));
    EXPECT_EQ(ReadFile(home / "state/Quorvel/high-water/soft_ABC_beta"), "1.0\n");
}

TEST_F(SignedRelease, WithoutKeysAnUnsignedReleaseInstallsWithOneWarning)
{
    ClearTrustedPublicKeys();
    if (!TrustedPublicKeys().empty())
        GTEST_SKIP() << "this build has UPDATER_PUBLIC_KEYS";
    Signing signing;
    signing.unsigned_ = true;
    Publish(signing);
    LogCapture log;
    EXPECT_TRUE(Update());
    EXPECT_EQ(log.Count("Not verified: releases are not verified"), 1u);
    EXPECT_FALSE(fs::exists(home.Path() / "state")) << "nothing is remembered without keys";
}
} // namespace
} // namespace Quorvel::Testing
