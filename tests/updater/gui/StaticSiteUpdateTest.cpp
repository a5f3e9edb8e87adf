// The whole chain with no test server in it: releases published by the real
// resources-server program into a folder that Debian's nginx serves as plain
// files with the repository's deploy/nginx.conf, and the real updater
// bringing a product up to date from there, on an X server of the test's own
// with a temporary home folder.
#include "tests/updater/gui/support/ProcessSupport.h"

#include "tests/support/AnswerSchema.h"
#include "tests/support/NginxTest.h"
#include "tests/support/TempDir.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>

using namespace Quorvel::Testing;

namespace
{
const std::string UpdaterProgram = std::string(TEST_BIN_DIR) + "/updater";
const std::string PublishProgram = std::string(TEST_BIN_DIR) + "/resources-server";
const std::string RecorderProgram = std::string(TEST_BIN_DIR) + "/record_arguments";
const std::string Sku = "QVE2E";
constexpr int ToolTimeoutMs = 60000;
constexpr int UpdateTimeoutMs = 90000;

class StaticSiteUpdate : public NginxTest
{
protected:
        void SetUpServed() override
    {
        for (const std::string& program : {UpdaterProgram, PublishProgram, RecorderProgram})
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
    // download links pointing at nginx.
    void Publish(const std::string& version, const std::vector<std::string>& extra)
    {
        const std::string installer = temp / ("setup-" + version + ".sh");
        WriteFile(installer, InstallerFor(version));
        std::vector<std::string> arguments{"publish",   "--folder",  nginx->WwwRoot(),
                                           "--sku",     Sku,         "--version",
                                           version,     "--installer", installer,
                                           "--base-url", nginx->Url("")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ChildProcess publish(PublishProgram, arguments, {});
        ASSERT_TRUE(publish.Wait(ToolTimeoutMs)) << "publish did not end";
        ASSERT_EQ(publish.ExitCode(), 0) << publish.Errors();
        EXPECT_EQ(AnswerFileProblems({PublishedAnswerPath(publish.Output())}), "");
    }

    // Runs the updater to its end, with the product's relaunch arguments.
    int Update(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--", Product(), relaunchRecord, "two words",
                                           "--affinity", "last"});
        const auto environment = UpdaterEnvironment(display.Name(), home, temp / "updater.log");
        updater = std::make_unique<ChildProcess>(UpdaterProgram, arguments, environment);
        return updater->Wait(UpdateTimeoutMs) ? updater->ExitCode() : -1;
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
} // namespace
