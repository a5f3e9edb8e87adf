// The names of zip entries: UTF-8 when the entry says so, the DOS code page
// otherwise, and the files made under those names on every system.

#include "tests/updatemanager/support/ArchiveFixture.h"

#include "platform/PathText.h"

#include "tests/support/LogCapture.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

constexpr uint32_t Utf8Flag = 0x800; // general purpose bit 11

// The regular files under `folder`, as '/'-separated UTF-8 text: the system's
// own wide names read back, not the names the unpacker meant to make.
std::set<std::string> FilesUnder(const fs::path& folder)
{
    std::set<std::string> files;
    for (fs::recursive_directory_iterator at(folder), end; at != end; ++at)
    {
        if (!fs::is_regular_file(at->status()))
            continue;
        std::string name = Platform::Utf8PathText(fs::relative(at->path(), folder));
        std::replace(name.begin(), name.end(), '\\', '/');
        files.insert(name);
    }
    return files;
}

struct NameCase
{
    const char* name;
    std::vector<ZipEntry> entries;
    std::set<std::string> files; // UTF-8; empty: the archive is refused
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.name; }

class ArchiveEntryNames : public InstallerArchive, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(ArchiveEntryNames, MakeFilesOfTheDecodedNamesOrAreRefused)
{
    const fs::path target = dir.Path() / "target";
    const std::string archive = dir / "package.zip";
    WriteFile(archive, ZipBytes(GetParam().entries));
    installer.extractFolder = target.string();
    LogCapture log;
    Run(archive);
    if (GetParam().files.empty())
    {
        EXPECT_EQ(installer.status, ProductStatus::Error);
        EXPECT_TRUE(log.Contains(": entry bad\\xff.txt is flagged as UTF-8 but its name is not UTF-8"));
        EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target));
        return;
    }
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(FilesUnder(target), GetParam().files);
}

ZipEntry Named(const std::string& name, uint32_t flags, ZipEntry::Kind kind = ZipEntry::File)
{
    ZipEntry entry{name, kind == ZipEntry::File ? "content" : "", kind};
    entry.flags = flags;
    entry.host = 0; // FAT: no Unix modes
    return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveEntryNames,
    ::testing::Values(
        NameCase{"Utf8LatinAndJapanese", {Named("ünï 日本.txt", Utf8Flag)}, {"ünï 日本.txt"}},
        NameCase{"Utf8Polish", {Named("łódź.txt", Utf8Flag)}, {"łódź.txt"}},
        NameCase{"Utf8CyrillicFolderMadeByTheFile",
                 {Named("Загрузки/файл.txt", Utf8Flag)},
                 {"Загрузки/файл.txt"}},
        NameCase{"Utf8ChineseFolderEntryAndFile",
                 {Named("資料/", Utf8Flag, ZipEntry::Folder), Named("資料/說明.txt", Utf8Flag)},
                 {"資料/說明.txt"}},
        // 0x82 é, 0x81 ü, 0xE1 ß, 0x9C £ in the DOS code page.
        NameCase{"DosCodePageWithoutTheFlag",
                 {Named("caf\x82 \x81" "ber\xE1 \x9C.txt", 0)},
                 {"café überß £.txt"}},
        // Without the flag the same bytes are DOS text, not UTF-8.
        NameCase{"Utf8BytesWithoutTheFlagAreDosText", {Named("\xC3\xA9.txt", 0)}, {"├⌐.txt"}},
        NameCase{"InvalidUtf8WithTheFlagIsRefused",
                 {Named("good.txt", Utf8Flag), Named("bad\xFF.txt", Utf8Flag)},
                 {}}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST_F(InstallerArchive, TwoEntriesWhoseNamesDecodeAlikeAreRefused)
{
    const std::string archive = dir / "package.zip";
    WriteFile(archive, ZipBytes({Named("\xC3\xA9.txt", Utf8Flag), Named("\x82.txt", 0)}));
    LogCapture log;
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::Error);
    EXPECT_TRUE(log.Contains("two entries are named \\xc3\\xa9.txt"));
}
} // namespace
} // namespace Quorvel::Testing
