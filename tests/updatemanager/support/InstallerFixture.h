#pragma once

// Shared by the installer's tests: an installer in a fresh test folder, a way
// to hand it an install job, and recording installers of this system's kind
// (tests/support/Scripts.h). The tables of the portable tests are
// instantiated beside them; posix/ and windows/ add the rows of one system.

#include "updatemanager/src/Installer.h"

#include "tests/support/Scripts.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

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

using Arguments = std::vector<std::string>;

// A name with the extension of this system's scripts.
inline std::string ScriptNamed(const std::string& name)
{
    return name + ScriptExtension();
}

class InstallerRun : public InstallerFixture
{
protected:
    // Writes a program at `name` in the test folder that records its
    // arguments in `record` and exits with `exitCode`; returns its path.
    std::string Recorder(const std::string& name, int exitCode = 0)
    {
        const std::string path = dir / name;
        Script().Record(record).Exit(exitCode).WriteTo(path);
        return path;
    }

    bool Ran() const { return boost::filesystem::exists(record); }
    // Every run's arguments, in the order of the runs.
    std::vector<Arguments> Runs() const { return RecordedArguments(record); }
    // The last run's arguments.
    Arguments Received() const
    {
        const std::vector<Arguments> runs = Runs();
        return runs.empty() ? Arguments{} : runs.back();
    }

    const std::string record = dir / "arguments.txt";
};

// A program in the test folder and whether running it succeeds.
struct OutcomeCase
{
    const char* name;
    std::string fileName;
    std::function<void(const std::string& path)> write;
    bool succeeded;
};

inline void PrintTo(const OutcomeCase& row, std::ostream* out)
{
    *out << row.name;
}

class InstallerOutcome : public InstallerRun, public ::testing::WithParamInterface<OutcomeCase>
{
};

// A script that exits with `code`.
inline OutcomeCase ExitCase(const char* name, int code)
{
    return {name, ScriptNamed("setup"),
            [code](const std::string& path) { Script().Exit(code).WriteTo(path); }, code == 0};
}

// File names of recording installers, the silent switch and "/X" expected.
class InstallerFileName : public InstallerRun, public ::testing::WithParamInterface<std::string>
{
};

class InstallerJob : public InstallerRun
{
protected:
    void SetUp() override { PrepareJob(); }
};
} // namespace Quorvel::Testing
