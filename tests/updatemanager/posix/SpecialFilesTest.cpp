// A FIFO or a device where the engine reads one of its JSON files (confirm
// file, version file, scanner file): refused at once instead of blocking the
// reading thread (for the confirm file, the user-interface thread) or
// reading without end.

#include "updatemanager/src/ConfirmFile.h"
#include "updatemanager/src/Installer.h"
#include "updatemanager/src/scanner/Scanner.h"
#include "updatemanager/src/scanner/VersionFinder.h"

#include "common/BuildSettings.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

struct SpecialFileCase
{
    const char* name;
    // Reads `path` as the engine does; true when the outcome is the refusal.
    std::function<bool(const fs::path& path)> read;
};

void PrintTo(const SpecialFileCase& row, std::ostream* out) { *out << row.name; }

// The installer's file sits beside; the confirm file is the special one.
bool RefreshWithConfirmFile(const fs::path& confirm)
{
    const fs::path installerPath = confirm.parent_path() / "setup.sh";
    WriteFile(installerPath.string(), "#!/bin/sh\n");
    Installer installer;
    installer.installerPath = installerPath;
    installer.status = ProductStatus::UpdateNeeded;
    installer.RefreshStatus("1.0", "2.0");
    return installer.status == ProductStatus::DownloadPaused;
}

bool ExtensionWithConfirmFile(const fs::path& confirm)
{
    return InstallerExtension(confirm.parent_path() / "setup.sh") == ".sh";
}

bool RecordedSizeOf(const fs::path& confirm)
{
    return RecordedSize(confirm) == 0;
}

bool VersionFrom(const fs::path& file)
{
    JsonVersionFinder finder(file);
    std::string version;
    bool exists = false;
    return !finder.FindVersion(version, exists) && version.empty();
}

bool ScannerFrom(const fs::path& file)
{
    Scanner scanner(Quorvel::BuildSettings::PlatformWord);
    return !scanner.Load(file) && !scanner.IsLoaded();
}

class SpecialFiles : public ::testing::TestWithParam<SpecialFileCase>
{
protected:
    // Runs the read on a thread of its own so that a blocked one fails the
    // test instead of hanging it; a FIFO is then opened for writing to let
    // the reader go.
    void ExpectRefusedAtOnce(const fs::path& path, bool fifo)
    {
        auto read = std::async(std::launch::async, [&] { return GetParam().read(path); });
        const bool ended = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(ended) << path << " blocked the reader";
        if (!ended && fifo)
        {
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        if (ended || fifo)
        {
            EXPECT_TRUE(read.get()) << path;
        }
    }

    TempDir dir;
};

TEST_P(SpecialFiles, AFifoIsRefusedWithoutBlocking)
{
    const fs::path path = dir.Path() / "setup.sh.confirm";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ExpectRefusedAtOnce(path, true);
}

TEST_P(SpecialFiles, ADeviceIsRefusedWithoutReadingIt)
{
    // /dev/zero never ends; reading it whole would not either.
    const fs::path path = dir.Path() / "setup.sh.confirm";
    fs::create_symlink("/dev/zero", path);
    ExpectRefusedAtOnce(path, false);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, SpecialFiles,
    ::testing::Values(SpecialFileCase{"StatusRefreshReadingTheConfirmFile", &RefreshWithConfirmFile},
                      SpecialFileCase{"InstallerExtensionReadingTheConfirmFile", &ExtensionWithConfirmFile},
                      SpecialFileCase{"RecordedSize", &RecordedSizeOf},
                      SpecialFileCase{"JsonVersionFile", &VersionFrom},
                      SpecialFileCase{"ScannerFile", &ScannerFrom}),
    [](const ::testing::TestParamInfo<SpecialFileCase>& info) { return info.param.name; });
} // namespace
} // namespace Quorvel::Testing
