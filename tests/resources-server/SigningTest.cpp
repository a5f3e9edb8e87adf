// `resources-server keygen` and `publish --sign-key` as a vendor runs them:
// the real program, keys made in the test's folder, and the result checked
// with the updater's own reading of statements and signatures, and with the
// openssl tool as a second, independent Ed25519 signer.

#include "tests/resources-server/support/ReleaseFixture.h"

#include "platform/Process.h"
#include "updatemanager/release/KeysStatement.h"
#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/release/TimestampStatement.h"

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <ctime>
#include <map>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

std::string Sha256Of(const std::string& bytes)
{
    Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
    engine.update(bytes);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

class Signing : public ReleaseFixture
{
protected:
    // Runs keygen into `folder`; the printed key, checked to be the only output line.
    std::string Keygen(const std::string& folder, const std::string& role = "release")
    {
        const ToolRun run = RunTool({"keygen", "--out", folder, "--role", role});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.size(), 65u) << run.out;
        const std::string key = run.out.substr(0, run.out.find('\n'));
        EXPECT_TRUE(UpdateManager::IsPublicKeyText(key)) << key;
        return key;
    }

    std::string KeyFile(const std::string& folder) const { return folder + "/release-signing.key"; }

    bool RunOpenssl(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{"/usr/bin/openssl"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto outcome = Quorvel::Platform::RunAndWait(argv[0], argv);
        return outcome.exited && outcome.exitCode == 0;
    }
};

TEST_F(Signing, KeygenWritesAPrivateKeyForItsOwnerAloneAndNeverOverwritesIt)
{
    const std::string folder = temp / "keys";
    const std::string key = Keygen(folder);
    const fs::perms permissions = fs::status(KeyFile(folder)).permissions();
    EXPECT_EQ(permissions & fs::all_all, fs::owner_read | fs::owner_write);
    EXPECT_EQ(ReadFile(folder + "/release-signing.pub"), key + "\n");
    // The private key is the standard form other tools read.
    ASSERT_TRUE(RunOpenssl({"pkey", "-in", KeyFile(folder), "-noout"}));

    const std::string privateKey = ReadFile(KeyFile(folder));
    const ToolRun again = RunTool({"keygen", "--out", folder});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_TRUE(again.out.empty());
    EXPECT_EQ(ReadFile(KeyFile(folder)), privateKey);
    EXPECT_EQ(ReadFile(folder + "/release-signing.pub"), key + "\n");

    EXPECT_NE(Keygen(temp / "other"), key) << "every run makes a new key";
    EXPECT_EQ(RunTool({"keygen"}).exitCode, 2);
}

TEST_F(Signing, PublishSignsAStatementOfWhatTheClientChecks)
{
    const std::string key = Keygen(temp / "keys");
    const std::string otherKey = Keygen(temp / "other");
    const std::string installer = MakeInstaller("setup.exe", 70001);
    const std::time_t before = std::time(nullptr);
    const ToolRun run = Publish("ABC", "2.1.0.7", installer,
                                {"--type", "plugin", "--channel", "beta", "--platform", "linux",
                                 "--file-name", "abc-2.1.exe", "--sign-key",
                                 KeyFile(temp / "keys")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("public key " + key), std::string::npos) << run.out;

    const auto answer = ParseJson(ReadFile(AnswerPath("ABC", "beta", "plugin", "linux")));
    const auto& entry = answer.get_child("resources").front().second;
    const std::string sha256 = Sha256Of(ReadFile(installer));
    EXPECT_EQ(entry.get<std::string>("sha256"), sha256);
    const std::string statementText = entry.get<std::string>("statement");
    const auto statement = UpdateManager::ParseStatement(statementText);
    ASSERT_TRUE(statement) << statementText;
    EXPECT_EQ(statement->format, 2);
    EXPECT_EQ(statement->sku, "ABC");
    EXPECT_EQ(statement->type, "plugin");
    EXPECT_EQ(statement->channel, "beta");
    EXPECT_EQ(statement->platform, "linux");
    EXPECT_EQ(statement->fileName, "abc-2.1.exe");
    EXPECT_EQ(statement->version, "2.1.0.7");
    EXPECT_EQ(statement->size, 70001);
    EXPECT_EQ(statement->sha256, sha256);
    EXPECT_FALSE(statement->downgrade);
    EXPECT_EQ(statement->keyId, UpdateManager::KeyIdOf(key));
    EXPECT_NE(statement->keyId, UpdateManager::KeyIdOf(otherKey));
    EXPECT_GE(statement->issued, before);
    EXPECT_LE(statement->issued, std::time(nullptr));
    EXPECT_GE(statement->expires, before + 90 * 86400) << "90 days by default";
    EXPECT_LE(statement->expires, std::time(nullptr) + 90 * 86400);

    const std::string signature = entry.get<std::string>("signature");
    EXPECT_TRUE(UpdateManager::IsSignedByAny({key}, statementText, signature));
    EXPECT_TRUE(UpdateManager::IsSignedByAny({otherKey, key}, statementText, signature));
    EXPECT_FALSE(UpdateManager::IsSignedByAny({otherKey}, statementText, signature));
    EXPECT_FALSE(UpdateManager::IsSignedByAny({key}, statementText + " ", signature));

    // Ed25519 signatures are deterministic: openssl signing the same bytes
    // with the same key gives the same signature.
    const std::string statementFile = temp / "statement";
    const std::string signatureFile = temp / "signature";
    WriteFile(statementFile, statementText);
    ASSERT_TRUE(RunOpenssl({"pkeyutl", "-sign", "-rawin", "-inkey", KeyFile(temp / "keys"),
                            "-in", statementFile, "-out", signatureFile}));
    EXPECT_EQ(UpdateManager::HexText(ReadFile(signatureFile)), signature);
}

TEST_F(Signing, ExpiresTakesDaysOrAUtcTime)
{
    Keygen(temp / "keys");
    const std::string installer = MakeInstaller("setup.exe", 10);
    const std::string keyFile = KeyFile(temp / "keys");

    MustPublish("ABC", "1.0", installer, {"--sign-key", keyFile, "--expires", "2031-01-02T03:04:05Z"});
    EXPECT_EQ(
        UpdateManager::ParseStatement(StoredEntry("ABC").get<std::string>("statement"))->expires,
        1925089445);

    const std::time_t before = std::time(nullptr);
    MustPublish("ABC", "1.1", installer, {"--sign-key", keyFile, "--expires", "7"});
    const std::time_t expires =
        UpdateManager::ParseStatement(StoredEntry("ABC").get<std::string>("statement"))->expires;
    EXPECT_GE(expires, before + 7 * 86400);
    EXPECT_LE(expires, std::time(nullptr) + 7 * 86400);
}

TEST_F(Signing, ASignedDowngradeSaysSoAndLivesAWeekAtMost)
{
    Keygen(temp / "keys");
    const std::string installer = MakeInstaller("setup.exe", 10);
    const std::string keyFile = KeyFile(temp / "keys");
    MustPublish("ABC", "2.1", installer, {"--sign-key", keyFile});
    const std::string answer = ReadFile(AnswerPath("ABC"));
    for (const char* expires : {"8", "90"})
    {
        const ToolRun run = Publish("ABC", "2.0", installer,
                                    {"--sign-key", keyFile, "--downgrade", "--expires", expires});
        EXPECT_EQ(run.exitCode, 1) << expires;
        EXPECT_NE(run.err.find("a signed downgrade must expire within 7 days"), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), answer);

    const std::time_t before = std::time(nullptr);
    const ToolRun run = Publish("ABC", "2.0", installer, {"--sign-key", keyFile, "--downgrade"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("signed:    downgrade, "), std::string::npos) << run.out;
    const std::string text = StoredEntry("ABC").get<std::string>("statement");
    const auto statement = UpdateManager::ParseStatement(text);
    ASSERT_TRUE(statement) << text;
    EXPECT_TRUE(statement->downgrade);
    EXPECT_NE(text.find("\ndowngrade yes\nkey "), std::string::npos) << text;
    EXPECT_GE(statement->expires, before + 7 * 86400) << "7 days by default";
    EXPECT_LE(statement->expires, std::time(nullptr) + 7 * 86400);
}

TEST_F(Signing, TimestampVouchesForEverySignedEntryOfEveryChannelUntilItExpires)
{
    Keygen(temp / "keys");
    const std::string timestampKey = Keygen(temp / "online", "timestamp");
    const std::string installer = MakeInstaller("setup.exe", 10);
    MustPublish("ABC", "1.0", installer, {"--sign-key", KeyFile(temp / "keys")});
    MustPublish("ABC", "1.1", installer, {"--sign-key", KeyFile(temp / "keys"), "--channel", "beta"});
    MustPublish("XYZ", "1.0", installer);
    const std::string unsignedAnswer = ReadFile(AnswerPath("XYZ"));

    const std::time_t before = std::time(nullptr);
    const ToolRun run = RunTool({"timestamp", "--folder", Folder(), "--key",
                                 temp / "online/timestamp-signing.key", "--valid", "6h"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("timestamped 2 entries in 2 answers until "), std::string::npos)
        << run.out;
    for (const std::string channel : {"", "beta"})
    {
        const auto entry = StoredEntry("ABC", channel);
        const std::string text = entry.get<std::string>("timestamp");
        const auto timestamp = UpdateManager::ParseTimestamp(text);
        ASSERT_TRUE(timestamp) << text;
        EXPECT_EQ(timestamp->release,
                  UpdateManager::Sha256Text(entry.get<std::string>("statement")));
        EXPECT_EQ(timestamp->keyId, UpdateManager::KeyIdOf(timestampKey));
        EXPECT_GE(timestamp->issued, before);
        EXPECT_EQ(timestamp->expires, timestamp->issued + 6 * 3600);
        EXPECT_TRUE(UpdateManager::IsSignedByAny({timestampKey}, text,
                                                 entry.get<std::string>("timestamp_signature")));
    }
    EXPECT_EQ(ReadFile(AnswerPath("XYZ")), unsignedAnswer) << "nothing to vouch for";
    EXPECT_EQ(AnswerFileProblems({AnswerPath("ABC"), AnswerPath("ABC", "beta")}), "");

    for (const char* valid : {"0h", "6", "2y", "367d", "h"})
    {
        const ToolRun refused = RunTool({"timestamp", "--folder", Folder(), "--key",
                                         temp / "online/timestamp-signing.key", "--valid", valid});
        EXPECT_EQ(refused.exitCode, 2) << valid;
        EXPECT_NE(refused.err.find("--valid must be"), std::string::npos) << refused.err;
    }
}

TEST_F(Signing, KeysStatementsAreSignedByTheRootKeyCarriedByEveryEntryAndOnlyCountUp)
{
    const std::string root = Keygen(temp / "root", "root");
    const std::string release = Keygen(temp / "keys");
    const std::string online = Keygen(temp / "online", "timestamp");
    const std::string installer = MakeInstaller("setup.exe", 10);
    MustPublish("ABC", "1.0", installer, {"--sign-key", KeyFile(temp / "keys")});
    const std::string rootKey = temp / "root/root-signing.key";
    auto keys = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments{"keys", "--folder", Folder(), "--root-key", rootKey};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunTool(arguments);
    };
    const ToolRun first = keys({"--release-key", release, "--timestamp-key", online});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("keys statement version 1 in "), std::string::npos) << first.out;

    // A release published afterwards carries it too.
    MustPublish("XYZ", "1.0", installer);
    for (const std::string sku : {"ABC", "XYZ"})
    {
        const auto entry = StoredEntry(sku);
        const std::string text = entry.get<std::string>("keys");
        const auto statement = UpdateManager::ParseKeysStatement(text);
        ASSERT_TRUE(statement) << sku << ": " << text;
        EXPECT_EQ(statement->version, 1u);
        EXPECT_EQ(statement->releaseKeys, std::vector<std::string>{release});
        EXPECT_EQ(statement->timestampKeys, std::vector<std::string>{online});
        EXPECT_EQ(statement->rootKeyId, UpdateManager::KeyIdOf(root));
        EXPECT_TRUE(UpdateManager::IsSignedByAny({root}, text, entry.get<std::string>("keys_signature")));
    }

    const ToolRun second = keys({"--release-key", release + ";" + online});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(UpdateManager::ParseKeysStatement(StoredEntry("ABC").get<std::string>("keys"))->version, 2u);
    const std::string answer = ReadFile(AnswerPath("ABC"));
    const struct
    {
        std::vector<std::string> extra;
        int exitCode;
        const char* message;
    } refused[] = {
        {{"--release-key", release, "--version", "2"}, 1, "version 2 is not above 2"},
        {{"--release-key", "abc"}, 1, "is not a public key"},
        {{"--release-key", release, "--expires", "2020-01-01T00:00:00Z"}, 1, "is not in the future"},
        {{"--timestamp-key", online}, 2, "missing --release-key"},
    };
    for (const auto& bad : refused)
    {
        const ToolRun run = keys(bad.extra);
        EXPECT_EQ(run.exitCode, bad.exitCode) << bad.message;
        EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), answer);
}

// The server keeps the timestamps fresh on its own: each renewal is a new
// timestamp of the same statement.
TEST_F(Signing, ServeWithATimestampKeyRenewsTheTimestampsAsItRuns)
{
    Keygen(temp / "keys");
    const std::string online = Keygen(temp / "online", "timestamp");
    MustPublish("ABC", "1.0", MakeInstaller("setup.exe", 10), {"--sign-key", KeyFile(temp / "keys")});
    const std::string key = temp / "online/timestamp-signing.key";
    ServerProcess server(Folder(), {"--timestamp-key", key, "--timestamp-valid", "2s"});
    ASSERT_NE(server.Port(), 0) << "server did not start";
    auto issued = [&]() -> std::time_t {
        const auto entry = StoredEntry("ABC");
        const auto timestamp = UpdateManager::ParseTimestamp(entry.get<std::string>("timestamp", ""));
        if (!timestamp)
            return 0;
        EXPECT_TRUE(UpdateManager::IsSignedByAny({online}, entry.get<std::string>("timestamp"),
                                                 entry.get<std::string>("timestamp_signature")));
        return timestamp->issued;
    };
    std::time_t first = 0;
    for (int i = 0; i < 200 && first == 0; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        first = issued();
    ASSERT_NE(first, 0) << "no timestamp written";
    std::time_t later = first;
    for (int i = 0; i < 200 && later == first; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        later = issued();
    EXPECT_GT(later, first) << "the timestamp was not renewed";
    EXPECT_EQ(server.Stop("TERM"), 0);

    const ToolRun refused = RunTool({"serve", "--folder", Folder(), "--port", "0",
                                     "--timestamp-key", temp / "absent.key"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot read signing key"), std::string::npos) << refused.err;
}

TEST_F(Signing, ABadKeyOrExpiryChangesNothing)
{
    Keygen(temp / "keys");
    const std::string installer = MakeInstaller("setup.exe", 10);
    MustPublish("ABC", "1.0", installer);
    const std::string notAKey = temp / "not-a-key";
    WriteFile(notAKey, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    const std::string otherKind = temp / "ed448.key";
    ASSERT_TRUE(RunOpenssl({"genpkey", "-algorithm", "ed448", "-out", otherKind}));
    const std::string keyFile = KeyFile(temp / "keys");
    const struct
    {
        std::vector<std::string> extra;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--sign-key", temp / "absent.key"}, 1, "cannot read signing key"},
        {{"--sign-key", notAKey}, 1, "is not an Ed25519 private key"},
        {{"--sign-key", otherKind}, 1, "is not an Ed25519 private key"},
        {{"--sign-key", keyFile, "--expires", "2020-01-01T00:00:00Z"}, 1, "is not in the future"},
        {{"--sign-key", keyFile, "--expires", "0"}, 2, "--expires must be"},
        {{"--sign-key", keyFile, "--expires", "2031-01-01"}, 2, "--expires must be"},
        // No further ahead as a date than as days.
        {{"--sign-key", keyFile, "--expires", "9999-01-01T00:00:00Z"}, 2, "--expires must be"},
        {{"--expires", "30"}, 2, "--expires needs --sign-key"},
    };
    const std::string answer = ReadFile(AnswerPath("ABC"));
    for (const auto& refused : cases)
    {
        const ToolRun run = Publish("ABC", "2.0", installer, refused.extra);
        EXPECT_EQ(run.exitCode, refused.exitCode) << refused.message;
        EXPECT_NE(run.err.find(refused.message), std::string::npos)
            << "wanted: " << refused.message << "\ngot: " << run.err;
    }
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), answer);
    EXPECT_FALSE(fs::exists(SitePath("files/ABC/2.0")));
}
} // namespace
} // namespace Quorvel::Testing
