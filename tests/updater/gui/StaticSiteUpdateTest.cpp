// The whole chain with no test server in it: releases published by the real
// resources-server program into a folder that Debian's nginx serves as plain
// files with the repository's deploy/nginx.conf, and the real updater
// bringing a product up to date from there, on an X server of the test's own
// with a temporary home folder. Signed releases run the test build of the
// updater that takes its trusted keys from the environment, with keys made by
// resources-server keygen in the test; for an answer over HTTPS the test's
// own HTTPS server hands out what publish wrote.
#include "tests/updater/gui/support/ProcessSupport.h"

#include "common/BuildSettings.h"
#include "updatemanager/release/Rollout.h"

#include "tests/support/AnswerSchema.h"
#include "tests/support/Md5.h"
#include "tests/support/NginxTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestServer.h"
#include "updatemanager/release/ReleaseStatement.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
const std::string UpdaterProgram = std::string(TEST_BIN_DIR) + "/updater";
const std::string KeyedUpdaterProgram = std::string(TEST_BIN_DIR) + "/updater_test_keys";
const std::string PublishProgram = std::string(TEST_BIN_DIR) + "/resources-server";
const std::string RecorderProgram = std::string(TEST_BIN_DIR) + "/record_arguments";
const std::string Sku = "QVE2E";
constexpr int ToolTimeoutMs = 60000;
constexpr int UpdateTimeoutMs = 90000;
constexpr int NoUsableAnswer = 3; // the updater's exit codes
constexpr int DownloadFailed = 6;

class StaticSiteUpdate : public NginxTest
{
protected:
    void SetUpServed() override
    {
        for (const std::string& program :
             {UpdaterProgram, KeyedUpdaterProgram, PublishProgram, RecorderProgram})
            ASSERT_TRUE(boost::filesystem::exists(program)) << program;
        ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
        boost::filesystem::create_directories(home);
        Publish("2.0", {});
        Publish("2.1.0.7", {"--channel", "beta"});
    }

    void TearDown() override
    {
        if (HasFailure() && updater != nullptr)
            std::cout << "updater output:\n" << updater->Output() << "\nerrors:\n"
                      << updater->Errors() << "\nlog:\n" << ReadFile(temp / "updater.log")
                      << "\nnginx access log:\n" << ReadFile(AccessLog()) << std::endl;
        updater.reset();
    }

    // An installer for `version`: it records how it was started and installs
    // the product (the recording program) with a file naming its version.
    std::string InstallerFor(const std::string& version) const
    {
        return "#!/bin/sh\nset -e\n"
               "echo \"$@\" >> '" + installerRuns + "'\n"
               "mkdir -p '" + productFolder + "'\n"
               "cp '" + RecorderProgram + "' '" + productFolder + "/product.new'\n"
               "mv -f '" + productFolder + "/product.new' '" + Product() + "'\n"
               "echo '" + version + "' > '" + productFolder + "/version'\n";
    }

    // `resources-server publish` into the folder nginx serves, with the
    // download links pointing at nginx; the path of the answer it wrote.
    std::string Publish(const std::string& version, const std::vector<std::string>& extra)
    {
        const std::string installer = temp / ("setup-" + version + ".sh");
        WriteFile(installer, InstallerFor(version));
        std::vector<std::string> arguments{"publish",   "--folder",  nginx->WwwRoot(),
                                           "--sku",     Sku,         "--version",
                                           version,     "--installer", installer,
                                           "--base-url", nginx->Url("")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ChildProcess publish(PublishProgram, arguments, {});
        const bool ended = publish.Wait(ToolTimeoutMs);
        EXPECT_TRUE(ended) << "publish did not end";
        EXPECT_EQ(publish.ExitCode(), 0) << publish.Errors();
        if (!ended || publish.ExitCode() != 0)
            return "";
        const std::string answer = PublishedAnswerPath(publish.Output());
        EXPECT_EQ(AnswerFileProblems({answer}), "");
        return answer;
    }

    // A signed answer the site holds somewhere, handed out as the default
    // channel's, as a hostile mirror can.
    void ServeAsDefault(const std::string& answerText)
    {
        WriteFile(DefaultAnswerPath(), answerText);
    }

    // Clears what one run of the updater left, so that the next run's can be told.
    void ForgetRun()
    {
        for (const std::string& path : {installerRuns, relaunchRecord, Product(),
                                        std::string(temp / "updater.log")})
            boost::filesystem::remove(path);
    }

    // Runs the updater to its end, with the product's relaunch arguments.
    int Update(std::vector<std::string> arguments, const std::string& program = UpdaterProgram,
               const std::map<std::string, std::string>& extraEnvironment = {})
    {
        arguments.insert(arguments.end(), {"--", Product(), relaunchRecord, "two words",
                                           "--affinity", "last"});
        auto environment = UpdaterEnvironment(display.Name(), home, temp / "updater.log");
        environment.insert(extraEnvironment.begin(), extraEnvironment.end());
        updater = std::make_unique<ChildProcess>(program, arguments, environment);
        return updater->Wait(UpdateTimeoutMs) ? updater->ExitCode() : -1;
    }

    // A key pair made by `resources-server keygen`; the public key it printed.
    std::string Keygen(const std::string& name, const std::string& role = "release")
    {
        ChildProcess keygen(PublishProgram, {"keygen", "--out", temp / name, "--role", role}, {});
        EXPECT_TRUE(keygen.Wait(ToolTimeoutMs)) << "keygen did not end";
        EXPECT_EQ(keygen.ExitCode(), 0) << keygen.Errors();
        return keygen.Output().substr(0, keygen.Output().find('\n'));
    }
    std::string KeyFile(const std::string& name, const std::string& role = "release") const
    {
        return temp / (name + "/" + role + "-signing.key");
    }

    // `resources-server keys` signed by the root key pair "root".
    void Keys(const std::vector<std::string>& extra)
    {
        std::vector<std::string> arguments{"keys", "--folder", nginx->WwwRoot(), "--root-key",
                                           KeyFile("root", "root")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ChildProcess keys(PublishProgram, arguments, {});
        EXPECT_TRUE(keys.Wait(ToolTimeoutMs)) << "keys did not end";
        EXPECT_EQ(keys.ExitCode(), 0) << keys.Errors();
    }

    // `resources-server timestamp` over the whole site; the time it ran.
    UpdateManager::UtcSeconds Timestamp(const std::string& keyName, const std::string& valid)
    {
        const UpdateManager::UtcSeconds now = UpdateManager::UtcNow();
        ChildProcess timestamp(PublishProgram,
                               {"timestamp", "--folder", nginx->WwwRoot(), "--key",
                                KeyFile(keyName, "timestamp"), "--valid", valid},
                               {});
        EXPECT_TRUE(timestamp.Wait(ToolTimeoutMs)) << "timestamp did not end";
        EXPECT_EQ(timestamp.ExitCode(), 0) << timestamp.Errors();
        return now;
    }

    // The updater built to trust `keys` (joined by ';'), run to its end.
    int UpdateTrusting(const std::string& keys, std::vector<std::string> arguments)
    {
        return Update(std::move(arguments), KeyedUpdaterProgram, {{"QUORVEL_TEST_PUBLIC_KEYS", keys}});
    }

    std::string Log() const { return ReadFile(temp / "updater.log"); }
    std::string DefaultAnswerPath() const
    {
        return nginx->WwwRoot() + "/api/resources/soft/" + Sku + "/" +
               Quorvel::BuildSettings::PlatformWord + "/latest";
    }

    // Nothing was installed or relaunched.
    void ExpectNothingRun()
    {
        EXPECT_FALSE(boost::filesystem::exists(installerRuns)) << "the installer ran";
        EXPECT_FALSE(boost::filesystem::exists(relaunchRecord));
        EXPECT_FALSE(boost::filesystem::exists(Product()));
        EXPECT_NE(Log().find("to download error"), std::string::npos) << Log();
    }

    std::vector<std::string> ServerArguments() const
    {
        return {"--product-sku", Sku, "--server", "127.0.0.1:" + std::to_string(nginx->Port())};
    }

    std::string Product() const { return productFolder + "/product"; }
    std::string AccessLog() const { return nginx->AccessLog(); }

    // The product was installed from `version`'s installer, run silently
    // once, relaunched with its arguments, and the download cleaned up.
    void ExpectInstalledAndRelaunched(const std::string& version)
    {
        EXPECT_EQ(SplitLines(ReadFile(installerRuns)), std::vector<std::string>{"/VERYSILENT"});
        EXPECT_EQ(SplitLines(ReadFile(productFolder + "/version")), std::vector<std::string>{version});
        EXPECT_EQ(SplitLines(ReadFile(relaunchRecord)),
                  (std::vector<std::string>{"[" + relaunchRecord + "]", "[two words]",
                                            "[--affinity]", "[last]"}));
        const std::string installer = home + "/Downloads/Quorvel Updater/" + Sku + "/setup-" + version + ".sh";
        EXPECT_FALSE(boost::filesystem::exists(installer));
        EXPECT_FALSE(boost::filesystem::exists(installer + ".confirm"));
        // Both the answer and the installer came from nginx.
        const std::string log = ReadFile(AccessLog());
        EXPECT_NE(log.find("GET /api/resources/soft/" + Sku + "/"), std::string::npos) << log;
        EXPECT_NE(log.find("/" + Sku + "/" + version + "/setup-" + version + ".sh"),
                  std::string::npos)
            << log;
    }

    TempDir temp;
    const std::string home = temp / "home";
    const std::string productFolder = temp / "home/product";
    const std::string installerRuns = temp / "installer-runs.txt";
    const std::string relaunchRecord = temp / "relaunched.txt";
    PrivateDisplay display;
    std::unique_ptr<ChildProcess> updater;
};

TEST_F(StaticSiteUpdate, TheUpdaterInstallsTheDefaultReleaseFromNginxAndRelaunchesTheProduct)
{
    EXPECT_EQ(Update(ServerArguments()), 0);
    ExpectInstalledAndRelaunched("2.0");
}

TEST_F(StaticSiteUpdate, AnAffinityNamingAPublishedChannelInstallsThatChannelsRelease)
{
    std::vector<std::string> arguments = ServerArguments();
    arguments.insert(arguments.end(), {"--affinity", "beta"});
    EXPECT_EQ(Update(arguments), 0);
    ExpectInstalledAndRelaunched("2.1.0.7");
}

TEST_F(StaticSiteUpdate, AnUpdaterTrustingTheVendorsKeyInstallsItsSignedRelease)
{
    const std::string key = Keygen("keys");
    Publish("2.1", {"--sign-key", KeyFile("keys")});
    const std::string oldKey = Keygen("old-keys");
    EXPECT_EQ(UpdateTrusting(oldKey + ";" + key, ServerArguments()), 0);
    ExpectInstalledAndRelaunched("2.1");
    EXPECT_EQ(Log().find("Not verified"), std::string::npos) << Log();
}

TEST_F(StaticSiteUpdate, TheUpdaterUsersGetTakesNoKeysFromTheEnvironment)
{
    // Were the keys taken, the unsigned release would be refused.
    const std::string key = Keygen("keys");
    EXPECT_EQ(Update(ServerArguments(), UpdaterProgram, {{"QUORVEL_TEST_PUBLIC_KEYS", key}}), 0);
    ExpectInstalledAndRelaunched("2.0");
    EXPECT_NE(Log().find("Not verified: releases are not verified"), std::string::npos) << Log();
}

TEST_F(StaticSiteUpdate, AnUpdaterTrustingAKeyRefusesUnsignedAndTamperedReleases)
{
    const std::string key = Keygen("keys");
    // The site still holds the unsigned release of the set-up.
    EXPECT_EQ(UpdateTrusting(key, ServerArguments()), DownloadFailed);
    ExpectNothingRun();
    EXPECT_NE(Log().find("is not signed"), std::string::npos) << Log();

    // A signed release whose installer was changed on the server, its MD5 with it.
    Publish("2.1", {"--sign-key", KeyFile("keys")});
    const std::string installerPath = nginx->WwwRoot() + "/files/" + Sku + "/2.1/setup-2.1.sh";
    const std::string original = ReadFile(installerPath);
    std::string tampered = original;
    tampered.replace(tampered.find("set -e"), 6, "true  ");
    WriteFile(installerPath, tampered);
    std::string answer = ReadFile(DefaultAnswerPath());
    answer.replace(answer.find(Md5Of(original)), 32, Md5Of(tampered));
    WriteFile(DefaultAnswerPath(), answer);
    boost::filesystem::remove(temp / "updater.log");

    EXPECT_EQ(UpdateTrusting(key, ServerArguments()), DownloadFailed);
    ExpectNothingRun();
    EXPECT_NE(Log().find("Bad SHA-256 for"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Bad checksum"), std::string::npos) << "the MD5 matches the change";
}

TEST_F(StaticSiteUpdate, AnHttpsAnswerNamingAnHttpDownloadIsRefusedUnlessSigned)
{
    // The answer over HTTPS from the test server, the installer over plain HTTP from nginx.
    const TestCertificates& certificates = TestCertificates::Shared();
    TestServer https = TestServer::Https(certificates.Localhost());
    const std::string resourcesPath =
        "/api/resources/soft/" + Sku + "/" + Quorvel::BuildSettings::PlatformWord + "/latest";
    https.Serve(resourcesPath, Response{200, ReadFile(DefaultAnswerPath()),
                                        {{"Content-Type", "application/json"}}});
    const std::vector<std::string> arguments{"--product-sku", Sku, "--server",
                                             https.Url("")};
    const std::map<std::string, std::string> trustTestCa{{"SSL_CERT_FILE", certificates.CaFile()}};

    EXPECT_EQ(Update(arguments, KeyedUpdaterProgram, trustTestCa), DownloadFailed);
    ExpectNothingRun();
    EXPECT_NE(Log().find("the answer came over HTTPS but the download"), std::string::npos) << Log();
    EXPECT_EQ(ReadFile(AccessLog()).find("setup-2.0.sh"), std::string::npos)
        << "nothing was fetched over HTTP";

    const std::string key = Keygen("keys");
    Publish("2.1", {"--sign-key", KeyFile("keys")});
    https.Serve(resourcesPath, Response{200, ReadFile(DefaultAnswerPath()),
                                        {{"Content-Type", "application/json"}}});
    std::map<std::string, std::string> trusting = trustTestCa;
    trusting["QUORVEL_TEST_PUBLIC_KEYS"] = key;
    EXPECT_EQ(Update(arguments, KeyedUpdaterProgram, trusting), 0);
    EXPECT_EQ(SplitLines(ReadFile(installerRuns)), std::vector<std::string>{"/VERYSILENT"});
    EXPECT_EQ(SplitLines(ReadFile(productFolder + "/version")), std::vector<std::string>{"2.1"});
    EXPECT_NE(ReadFile(AccessLog()).find("/setup-2.1.sh"), std::string::npos);
}

// Validly signed answers that the real publish wrote for something else,
// each put where the default channel's answer of this platform belongs.
TEST_F(StaticSiteUpdate, ASignedReleaseForAnotherChannelPlatformOrFileIsRefused)
{
    const std::string key = Keygen("keys");
    const std::string signing[] = {"--sign-key", KeyFile("keys")};
    const std::string beta =
        ReadFile(Publish("2.5", {signing[0], signing[1], "--channel", "beta"}));
    const std::string otherPlatform = ReadFile(
        Publish("2.5", {signing[0], signing[1], "--platform", "other-os"}));
    // The same signed release behind a link whose name makes it an archive.
    std::string renamed = ReadFile(Publish("2.6", {signing[0], signing[1]}));
    const std::string files = nginx->WwwRoot() + "/files/" + Sku + "/2.6/";
    boost::filesystem::copy_file(files + "setup-2.6.sh", files + "setup-2.6.zip");
    renamed.replace(renamed.find("setup-2.6.sh\""), 12, "setup-2.6.zip");

    const struct
    {
        const char* name;
        std::string answer;
        std::string line;
    } attacks[] = {
        {"a beta release on the default channel", beta,
         "does not match the answer, channel: signed 'beta', asked for ''"},
        {"another platform's release", otherPlatform,
         std::string("does not match the answer, platform: signed 'other-os', asked for '") +
             Quorvel::BuildSettings::PlatformWord + "'"},
        {"another file name", renamed,
         "does not match the answer, file: signed 'setup-2.6.sh', link 'setup-2.6.zip'"},
    };
    for (const auto& attack : attacks)
    {
        ForgetRun();
        ServeAsDefault(attack.answer);
        EXPECT_EQ(UpdateTrusting(key, ServerArguments()), DownloadFailed) << attack.name;
        ExpectNothingRun();
        EXPECT_NE(Log().find(attack.line), std::string::npos) << attack.name << "\n" << Log();
    }
}

// No scanner rule and no --installed-version: the installed version is
// unknown, and only the version the updater remembers stops an older signed
// release replayed by the server.
TEST_F(StaticSiteUpdate, AReplayedOlderReleaseIsRefusedAndASignedDowngradeInstalls)
{
    const std::string key = Keygen("keys");
    const std::string older = ReadFile(Publish("2.2", {"--sign-key", KeyFile("keys")}));
    Publish("2.3", {"--sign-key", KeyFile("keys")});
    EXPECT_EQ(UpdateTrusting(key, ServerArguments()), 0);
    ExpectInstalledAndRelaunched("2.3");
    const std::string mark = home + "/.local/state/Quorvel/high-water/soft_" + Sku + "_";
    EXPECT_EQ(ReadFile(mark), "2.3\n");

    ForgetRun();
    ServeAsDefault(older);
    EXPECT_EQ(UpdateTrusting(key, ServerArguments()), DownloadFailed);
    ExpectNothingRun();
    EXPECT_NE(Log().find("the release of " + Sku + " 2.2 is older than one already installed (2.3)"),
              std::string::npos)
        << Log();

    ForgetRun();
    Publish("2.2.5", {"--sign-key", KeyFile("keys"), "--downgrade"});
    EXPECT_EQ(UpdateTrusting(key, ServerArguments()), 0);
    ExpectInstalledAndRelaunched("2.2.5");
    EXPECT_EQ(ReadFile(mark), "2.2.5\n");
}

// A server or mirror that keeps handing out an old answer that is still
// validly signed: with a timestamp key built in, the updater takes neither
// the release nor "up to date" from it once its timestamp has lapsed.
TEST_F(StaticSiteUpdate, AFrozenAnswerPastItsTimestampIsNoUsableAnswer)
{
    const std::map<std::string, std::string> trusting{
        {"QUORVEL_TEST_PUBLIC_KEYS", Keygen("keys")},
        {"QUORVEL_TEST_TIMESTAMP_KEYS", Keygen("online", "timestamp")}};
    Publish("2.1", {"--sign-key", KeyFile("keys")});
    std::vector<std::string> upToDate = ServerArguments();
    upToDate.insert(upToDate.end(), {"--check", "--installed-version", "2.1"});
    auto expectNoUsableAnswer = [&](const std::vector<std::string>& arguments,
                                    const std::string& line) {
        ForgetRun();
        EXPECT_EQ(Update(arguments, KeyedUpdaterProgram, trusting), NoUsableAnswer) << line;
        EXPECT_NE(Log().find("No usable answer: " + line), std::string::npos) << Log();
        EXPECT_FALSE(boost::filesystem::exists(installerRuns)) << "the installer ran";
        EXPECT_EQ(Log().find("up to date"), std::string::npos) << Log();
    };
    expectNoUsableAnswer(ServerArguments(), "the answer for " + Sku + " carries no timestamp");

    const UpdateManager::UtcSeconds stamped = Timestamp("online", "1s");
    for (int i = 0; i < 100 && UpdateManager::UtcNow() <= stamped + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& arguments : {ServerArguments(), upToDate})
        expectNoUsableAnswer(arguments, "the answer for " + Sku +
                                            " is stale: its timestamp was issued ");

    Timestamp("online", "1h");
    ForgetRun();
    EXPECT_EQ(Update(upToDate, KeyedUpdaterProgram, trusting), 0) << Log();
    ForgetRun();
    EXPECT_EQ(Update(ServerArguments(), KeyedUpdaterProgram, trusting), 0) << Log();
    ExpectInstalledAndRelaunched("2.1");
}

// An updater built with the root key alone takes its release keys from the
// keys statement each answer carries, so the vendor rotates a release key
// with no new build; a keys statement older than one it used is not taken.
TEST_F(StaticSiteUpdate, ARootKeyRotatesReleaseKeysWithoutANewBuild)
{
    const std::map<std::string, std::string> trusting{
        {"QUORVEL_TEST_ROOT_KEYS", Keygen("root", "root")}};
    const std::string oldKey = Keygen("old");
    const std::string newKey = Keygen("new");
    Keys({"--release-key", oldKey});
    const std::string underFirstKeys = ReadFile(Publish("2.2", {"--sign-key", KeyFile("old")}));
    EXPECT_EQ(Update(ServerArguments(), KeyedUpdaterProgram, trusting), 0) << Log();
    ExpectInstalledAndRelaunched("2.2");

    Keys({"--release-key", newKey});
    Publish("2.3", {"--sign-key", KeyFile("new")});
    ForgetRun();
    EXPECT_EQ(Update(ServerArguments(), KeyedUpdaterProgram, trusting), 0) << Log();
    ExpectInstalledAndRelaunched("2.3");
    EXPECT_EQ(ReadFile(home + "/.local/state/Quorvel/high-water/keys-version"), "2\n");

    // The removed key signs no more releases.
    Publish("2.4", {"--sign-key", KeyFile("old")});
    ForgetRun();
    EXPECT_EQ(Update(ServerArguments(), KeyedUpdaterProgram, trusting), DownloadFailed);
    ExpectNothingRun();
    EXPECT_NE(Log().find("which this updater does not trust"), std::string::npos) << Log();

    // An answer with the first keys statement, which still trusted the old key.
    ForgetRun();
    ServeAsDefault(underFirstKeys);
    EXPECT_EQ(Update(ServerArguments(), KeyedUpdaterProgram, trusting), DownloadFailed);
    ExpectNothingRun();
    EXPECT_NE(Log().find("the keys statement of the answer is not used: its version 1 is below "
                         "version 2, which this updater has used"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("which this updater does not trust"), std::string::npos) << Log();
}

// A staged release, with this installation's id chosen by the test so that
// its place in the rollout is known: held back below it, installed above it.
class StagedRollout : public StaticSiteUpdate
{
protected:
    std::map<std::string, std::string> StateFolder() const { return {{"XDG_STATE_HOME", state}}; }
    void KeepId(const std::string& id) const
    {
        boost::filesystem::create_directories(state + "/Quorvel");
        WriteFile(state + "/Quorvel/installation-id", id + "\n");
    }
    int Rollout(int percent)
    {
        ChildProcess rollout(PublishProgram,
                             {"rollout", "--folder", nginx->WwwRoot(), "--sku", Sku, "--percent",
                              std::to_string(percent)},
                             {});
        EXPECT_TRUE(rollout.Wait(ToolTimeoutMs)) << "rollout did not end";
        EXPECT_EQ(AnswerFileProblems({DefaultAnswerPath()}), "");
        return rollout.ExitCode();
    }
    // --check: its exit code, its standard output in `out`.
    int Check(std::vector<std::string> arguments, std::string& out)
    {
        arguments.push_back("--check");
        auto environment = UpdaterEnvironment(display.Name(), home, temp / "updater.log");
        environment.insert({"XDG_STATE_HOME", state});
        ChildProcess check(UpdaterProgram, arguments, environment);
        EXPECT_TRUE(check.Wait(UpdateTimeoutMs)) << "the check did not end";
        out = check.Output();
        return check.ExitCode();
    }
    // The product as installed before the staged release, so that it can be started.
    void InstallPrevious() const
    {
        boost::filesystem::create_directories(productFolder);
        boost::filesystem::copy_file(RecorderProgram, Product(),
                                     boost::filesystem::copy_option::overwrite_if_exists);
    }
    // Held back: the product started again as it was, nothing installed.
    void ExpectHeldBack()
    {
        EXPECT_FALSE(boost::filesystem::exists(installerRuns)) << "the installer ran";
        EXPECT_TRUE(boost::filesystem::exists(relaunchRecord)) << "the product was not started";
        EXPECT_NE(Log().find("is held back"), std::string::npos) << Log();
    }

    const std::string state = temp / "state";
    const std::string id = "0123456789abcdef0123456789abcdef";
};

TEST_F(StagedRollout, TheRealUpdaterHoldsBackBelowItsPlaceAndInstallsOnceTheShareIsRaised)
{
    KeepId(id);
    const int place = static_cast<int>(UpdateManager::RolloutPosition(id, Sku, "2.2"));
    Publish("2.2", {"--rollout", std::to_string(place)});

    std::string out;
    EXPECT_EQ(Check(ServerArguments(), out), 0);
    EXPECT_NE(out.find("release 2.2 is held back by the staged rollout (offered to " +
                       std::to_string(place) + "% of installations)"),
              std::string::npos)
        << out;
    InstallPrevious();
    EXPECT_EQ(Update(ServerArguments(), UpdaterProgram, StateFolder()), 0);
    ExpectHeldBack();

    ForgetRun();
    ASSERT_EQ(Rollout(place + 1), 0);
    EXPECT_EQ(Check(ServerArguments(), out), 10) << out; // update available
    EXPECT_EQ(Update(ServerArguments(), UpdaterProgram, StateFolder()), 0);
    ExpectInstalledAndRelaunched("2.2");
    EXPECT_EQ(ReadFile(state + "/Quorvel/installation-id"), id + "\n");
}

TEST_F(StagedRollout, AnInstallationWithoutAnIdIsHeldBackAndIgnoreRolloutTakesTheReleaseAnyway)
{
    // The state folder cannot be made: no id, so no share below 100 reaches.
    WriteFile(state, "");
    Publish("2.2", {"--rollout", "99"});
    InstallPrevious();
    EXPECT_EQ(Update(ServerArguments(), UpdaterProgram, StateFolder()), 0);
    ExpectHeldBack();
    EXPECT_NE(Log().find("No installation id"), std::string::npos) << Log();

    ForgetRun();
    std::vector<std::string> arguments = ServerArguments();
    arguments.push_back("--ignore-rollout");
    EXPECT_EQ(Update(arguments, UpdaterProgram, StateFolder()), 0);
    ExpectInstalledAndRelaunched("2.2");
}

TEST_F(StagedRollout, AFirstRunDrawsTheIdThatLaterRunsKeep)
{
    Publish("2.2", {"--rollout", "0"});
    InstallPrevious();
    EXPECT_EQ(Update(ServerArguments(), UpdaterProgram, StateFolder()), 0);
    ExpectHeldBack();
    const std::string drawn = ReadFile(state + "/Quorvel/installation-id");
    EXPECT_EQ(drawn.size(), 33u) << drawn;
    ForgetRun();
    std::string out;
    EXPECT_EQ(Check(ServerArguments(), out), 0);
    EXPECT_EQ(ReadFile(state + "/Quorvel/installation-id"), drawn);
}
} // namespace
} // namespace Quorvel::Testing
