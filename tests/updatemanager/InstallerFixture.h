#pragma once

// Shared by the installer's tests: an installer in a fresh test folder, and a
// way to hand it an install job.

#include "updatemanager/src/Installer.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
class InstallerFixture : public ::testing::Test
{
protected:
    // The installer as the install thread finds it when it takes a job.
    void PrepareJob()
    {
        installer.status = UpdateManager::ProductStatus::InstallInProgress;
        installer.silent = true;
        installer.progress = 0.5;
    }

    void Run(const std::string& installerFile)
    {
        installer.installerPath = installerFile;
        installer.RunInstallJob();
    }

    TempDir dir;
    UpdateManager::Installer installer;
};
} // namespace Quorvel::Testing
