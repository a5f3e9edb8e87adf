#pragma once

#include "updatemanager/src/Installer.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
// An installer whose file lives in a fresh folder; the product has an update
// (1.0 installed, 2.0 published), so RefreshStatus reaches the file checks.
class ConfirmFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installer.installerPath = dir.Path() / "setup.exe";
        installer.status = UpdateManager::ProductStatus::UpdateNeeded;
    }

    void Refresh() { installer.RefreshStatus("1.0", "2.0"); }
    std::string InstallerFile() const { return installer.installerPath.string(); }
    std::string ConfirmFileName() const { return InstallerFile() + ".confirm"; }

    TempDir dir;
    UpdateManager::Installer installer;
};
} // namespace Quorvel::Testing
