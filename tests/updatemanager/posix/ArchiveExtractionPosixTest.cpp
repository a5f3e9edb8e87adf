// Archive entries as POSIX file systems hold them: symbolic links in the
// target folder, and Unix modes.

#include "tests/updatemanager/support/ArchiveFixture.h"

#include "tests/support/LogCapture.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

// The target holds three links made before extraction: to a folder, to a file and to a name that
// does not exist. Writing through any of them would change something in `outside`.
TEST_F(InstallerArchive, LinksAlreadyInTheTargetFolderAreNotFollowed)
{
    const fs::path outside = dir.Path() / "outside";
    fs::create_directories(outside);
    WriteFile((outside / "victim.txt").string(), "untouched");
    const fs::path target = dir.Path() / "target";
    fs::create_directories(target / "real");
    fs::create_directory_symlink(outside, target / "linked");
    fs::create_symlink(outside / "victim.txt", target / "victim.txt");
    // exists() follows links and reports false for this one, so an existence check alone would
    // miss it, while opening it for writing would create outside/new.txt.
    fs::create_symlink(outside / "new.txt", target / "dangling.txt");

    const std::string archive = dir / "package.zip";
    WriteFile(archive, ZipBytes({
                           {"linked/new.txt", "through a folder link"},
                           {"linked/folder/", "", ZipEntry::Folder},
                           {"victim.txt", "through a file link"},
                           {"dangling.txt", "through a dangling link"},
                           {"real/kept.txt", "kept"},
                       }));
    installer.extractFolder = target.string();
    LogCapture log;
    EXPECT_FALSE(installer.ExtractArchive(archive)) << "entries were skipped";

    EXPECT_EQ(ReadFile((outside / "victim.txt").string()), "untouched");
    // Covers two entries, since both linked/new.txt and dangling.txt lead to this file.
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::exists(outside / "folder"));
    EXPECT_EQ(ReadFile((target / "real/kept.txt").string()), "kept");
    for (const char* name : {"linked/new.txt", "linked/folder/", "victim.txt", "dangling.txt"})
        EXPECT_EQ(log.Count(std::string("Skipped archive entry ") + name + ": "), 1u) << name;
}

// Python's zipfile, a common archiver, flags its non-ASCII names as UTF-8.
TEST_F(InstallerArchive, NamesFromAnArchiverThatFlagsUtf8UnpackAsWritten)
{
    const std::string archive = dir / "package.zip";
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for name in ['ünï 日本.txt', 'łódź.txt', 'Загрузки/файл.txt', '資料/說明.txt']:\n"
        "        z.writestr(name, name)\n";
    WriteFile(dir / "make.py", script);
    ASSERT_EQ(std::system(("python3 " + dir / "make.py" + " " + archive).c_str()), 0);
    const fs::path target = dir.Path() / "target";
    installer.extractFolder = target.string();
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    for (const char* name : {"ünï 日本.txt", "łódź.txt", "Загрузки/файл.txt", "資料/說明.txt"})
        EXPECT_EQ(ReadFile((target / name).string()), name);
}

std::string Modes()
{
    // The modes are octal with the file type in front: 0100755 is a regular file with 0755, and
    // 0106755 adds the setuid and setgid bits (06000). The last entry has zero where the others
    // have a mode.
    return ZipBytes({{"bin/tool", "#!/bin/sh\n", ZipEntry::File, false, 0100755},
                     {"bin/setuid", "x", ZipEntry::File, false, 0106755},
                     {"private.txt", "x", ZipEntry::File, false, 0100600},
                     {"fat.txt", "x", ZipEntry::File, false, 0, 0}});
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallerArchiveEntries,
    ::testing::Values(
        EntryCase{"UnixModesAreRestoredWithoutSetuid", &Modes, true, nullptr,
                  [](const fs::path& target) {
                      EXPECT_EQ(Mode(target / "bin/tool"), static_cast<fs::perms>(0755));
                      EXPECT_EQ(Mode(target / "bin/setuid"), static_cast<fs::perms>(0755));
                      EXPECT_EQ(Mode(target / "private.txt"), static_cast<fs::perms>(0600));
                      EXPECT_EQ(Mode(target / "fat.txt"), static_cast<fs::perms>(0644));
                  }}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });
} // namespace
} // namespace Quorvel::Testing
