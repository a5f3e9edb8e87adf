// Installers as vendors build them (tests/installers/make.sh, run by CTest
// before these tests): an MSI package through the system's msiexec, and a
// per-machine installer whose start the system says needs elevation.

#include "tests/updatemanager/support/InstallerFixture.h"

#include "platform/PackageInstaller.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/windows/ProcessStart.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

class VendorInstaller : public InstallerJob
{
protected:
    void SetUp() override
    {
        // wine starts the desktop's own process for the first program that
        // asks for it; started by msiexec inside the installer's job, it
        // would keep the job alive for good. Windows always has its desktop.
        GetDesktopWindow();
        InstallerJob::SetUp();
        // A package that waits for something the test cannot give still ends.
        installer.timeout = std::chrono::seconds(120);
    }

    void TearDown() override { Platform::Windows::SetStartErrorsForTests(0, 0); }

    // A copy of a built installer in the test folder, as a download leaves it.
    std::string Downloaded(const std::string& name)
    {
        const std::string path = dir / name;
        fs::copy_file(std::string(TEST_BIN_DIR) + "/test-installers/" + name, path);
        return path;
    }

    // The package leaves the system's list of installed products, so that
    // the next row installs it afresh.
    void Uninstall(const std::string& package)
    {
        const std::string msiexec = Platform::PackageInstallerProgram();
        Platform::RunCommandLineAndWait(msiexec, "\"" + msiexec + "\" /x \"" + package + "\" /qn");
    }
};

struct PackageCase
{
    const char* name;
    std::string arguments;
    bool restartRequired;
    std::string logged;
};

TEST_F(VendorInstaller, AnMsiPackageRunsThroughMsiexecAndARestartCodeIsAnInstall)
{
    const std::string folder = dir / "installed";
    const std::vector<PackageCase> cases{
        {"installs", "INSTALLDIR=\"" + folder + "\"", false, " installed"},
        {"asks for a restart", "REBOOT_TEST=1 INSTALLDIR=\"" + folder + "\"", true,
         " installed; the computer must restart to complete it: "},
    };
    for (const PackageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrepareJob();
        fs::remove_all(folder);
        const std::string package = Downloaded("package.msi");
        installer.arguments = c.arguments;
        LogCapture log;
        Run(package);
        Uninstall(package);
        EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
        EXPECT_EQ(installer.restartRequired, c.restartRequired);
        EXPECT_TRUE(fs::exists(folder + "/product.exe")) << "the package did not install";
        EXPECT_TRUE(log.Contains("Open silent package " + package));
        EXPECT_TRUE(log.Contains("Package " + package + c.logged));
        fs::remove(package);
    }
}

TEST_F(VendorInstaller, APackageThatFailsIsAnErrorWithTheSystemsMessage)
{
    const std::string package = dir / "broken.msi";
    WriteFile(package, std::string(4096, 'x'));
    LogCapture log;
    Run(package);
    EXPECT_EQ(installer.status, ProductStatus::Error);
    EXPECT_FALSE(installer.restartRequired);
    const std::vector<std::string> lines = log.Messages();
    const std::string prefix = "Package " + package + " failed: ";
    bool named = false;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            named = line.size() > prefix.size() && line.compare(prefix.size(), 9, "exit code") != 0;
    EXPECT_TRUE(named) << "no line with the system's message for the code";
}

// The system answers that the installer needs administrator rights: it runs
// through "runas"; when the user refuses the prompt, the install fails, the
// log says so and the installer stays for the next try.
TEST_F(VendorInstaller, AnInstallerThatNeedsElevationRunsThroughRunasOrFailsWhenDeclined)
{
    const ScopedEnvironment productFolder("QV_PRODUCT_DIR",
                                          Platform::Utf8PathText(dir.Path() / "product"));
    for (const bool declined : {false, true})
    {
        SCOPED_TRACE(declined ? "declined" : "accepted");
        PrepareJob();
        fs::remove_all(dir / "product");
        const std::string setup = fs::exists(dir / "per-machine.exe") ? dir / "per-machine.exe"
                                                                     : Downloaded("per-machine.exe");
        Platform::Windows::SetStartErrorsForTests(740, declined ? ERROR_CANCELLED : 0);
        LogCapture log;
        Run(setup);
        EXPECT_EQ(installer.status, declined ? ProductStatus::Error : ProductStatus::InstallComplete);
        EXPECT_EQ(fs::exists(dir / "product/product.exe"), !declined);
        EXPECT_TRUE(fs::exists(setup)) << "the installer is kept";
        const std::string logged = declined ? " was not run: the user declined to give it administrator rights"
                                            : " needs administrator rights: started through runas";
        EXPECT_TRUE(log.Contains("Installer " + setup + logged));
    }
}
struct SignedCase
{
    const char* file;
    std::vector<std::string> allowed;
    bool runs;
};

// With publishers to check, an installer runs only when the system trusts
// its signature and its signer is listed; otherwise it ends like one with a
// bad checksum: not run, deleted, and the log names the check.
TEST_F(VendorInstaller, OnlyAnInstallerSignedByAnAllowedPublisherRuns)
{
    const std::string installers = std::string(TEST_BIN_DIR) + "/test-installers/";
    const std::string rootCertificate = std::string(TEST_BIN_DIR) + "/root_certificate.exe";
    ASSERT_TRUE(Platform::RunAndWait(rootCertificate, {rootCertificate, "add", installers + "test-ca.crt"})
                    .Succeeded());
    const std::string thumbprint = ReadFile(installers + "signed.thumbprint").substr(0, 64);
    const ScopedEnvironment productFolder("QV_PRODUCT_DIR",
                                          Platform::Utf8PathText(dir.Path() / "product"));
    const std::vector<SignedCase> cases{
        {"signed.exe", {"Other Test Publisher", "Quorvel Test Publisher"}, true},
        {"signed.exe", {thumbprint}, true},
        {"signed.msi", {"Quorvel Test Publisher"}, true},
        {"signed-other.exe", {"Quorvel Test Publisher"}, false},
        {"per-user.exe", {"Quorvel Test Publisher"}, false},
        {"signed-modified.exe", {"Quorvel Test Publisher"}, false},
    };
    for (const SignedCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " for " + c.allowed.front());
        PrepareJob();
        fs::remove_all(dir / "product");
        installer.allowedPublishers = c.allowed;
        const std::string setup = Downloaded(c.file);
        const bool package = fs::path(setup).extension() == ".msi";
        if (package)
            installer.arguments = "INSTALLDIR=\"" + (dir / "product") + "\"";
        LogCapture log;
        Run(setup);
        if (package)
            Uninstall(setup);
        EXPECT_EQ(installer.status, c.runs ? ProductStatus::InstallComplete : ProductStatus::Error);
        EXPECT_EQ(fs::exists(dir / "product/product.exe"), c.runs);
        EXPECT_EQ(fs::exists(setup), c.runs) << "a refused installer is deleted";
        EXPECT_EQ(log.Contains(setup + " is not run: "), !c.runs);
        fs::remove(setup);
    }
    Platform::RunAndWait(rootCertificate, {rootCertificate, "remove", installers + "test-ca.crt"});
}
} // namespace
} // namespace Quorvel::Testing
