// Archives of every shape the zip reader may meet, made here byte by byte:
// a successful unpack means every entry of the central directory is in the
// target with its size, content and mode; anything else is refused with its
// reason in the log, before a file is written when the archive as a whole
// cannot be placed.

#include "tests/updatemanager/support/ArchiveFixture.h"

#include "tests/support/LogCapture.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

struct Unpacked
{
    std::string path;
    std::string content;
    fs::perms mode; // permission bits
};

struct ShapeCase
{
    const char* name;
    std::vector<ZipEntry> entries;
    ZipLayout layout;
    std::vector<Unpacked> unpacked; // all of them after a success
    std::string refusal;            // "": the archive must unpack; else the logged reason
    bool leavesTargetEmpty = true;  // for a refusal
};

void PrintTo(const ShapeCase& row, std::ostream* out)
{
    *out << row.name;
}

const ZipEntry Text{"a.txt", "text"};
const ZipEntry Program{"bin/run", "#!/bin/sh\n", ZipEntry::File, false, 0100755};

ZipLayout Zip64()
{
    ZipLayout layout;
    layout.zip64 = true;
    return layout;
}

ZipLayout Around(const std::string& leading, const std::string& trailing)
{
    ZipLayout layout;
    layout.leading = leading;
    layout.trailing = trailing;
    return layout;
}

ZipEntry With(ZipEntry entry, uint32_t flags, uint32_t method)
{
    entry.flags = flags;
    entry.method = method;
    return entry;
}

const std::vector<Unpacked> TextAndProgram{{"a.txt", "text", fs::perms(0644)},
                                           {"bin/run", "#!/bin/sh\n", fs::perms(0755)}};

class ArchiveShapes : public InstallerArchive, public testing::WithParamInterface<ShapeCase>
{
};

TEST_P(ArchiveShapes, UnpackWholeWithTheirModesOrAreRefusedWithAReason)
{
    const ShapeCase& row = GetParam();
    const fs::path target = dir.Path() / "target";
    fs::create_directories(target);
    const std::string archive = dir / "package.zip";
    WriteFile(archive, ZipBytes(row.entries, row.layout));
    installer.extractFolder = target.string();
    LogCapture log;

    const bool unpacked = installer.ExtractArchive(archive);

    EXPECT_EQ(unpacked, row.refusal.empty());
    if (!unpacked)
    {
        EXPECT_TRUE(log.Contains("Failed to unpack archive " + archive + ": "));
        EXPECT_TRUE(log.Contains(row.refusal)) << row.refusal;
        if (row.leavesTargetEmpty)
        {
            EXPECT_TRUE(fs::is_empty(target));
        }
        return;
    }
    for (const Unpacked& file : row.unpacked)
    {
        const fs::path path = target / file.path;
        EXPECT_EQ(fs::symlink_status(path).type(), fs::regular_file) << file.path;
        EXPECT_EQ(ReadFile(path.string()), file.content) << file.path;
#ifndef _WIN32
        EXPECT_EQ(fs::status(path).permissions() & fs::perms(0777), file.mode) << file.path;
#endif
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveShapes,
    testing::Values(
        ShapeCase{"Plain", {Text, Program}, {}, TextAndProgram, ""},
        ShapeCase{"Zip64", {Text, Program}, Zip64(), TextAndProgram, ""},
        ShapeCase{"Zip64WithASymbolicLink",
                  {Text, ZipEntry{"link", "/etc/passwd", ZipEntry::Link}},
                  Zip64(),
                  {},
                  "Symbolic links are not unpacked",
                  false},
        ShapeCase{"AnEncryptedEntry", {Text, With({"secret.txt", "xxxx"}, 1, 0)}, {}, {},
                  "entry secret.txt is encrypted"},
        ShapeCase{"AStronglyEncryptedEntry", {With({"secret.txt", "xxxx"}, 0x41, 0)}, {}, {},
                  "entry secret.txt is encrypted"},
        ShapeCase{"AnUnsupportedMethod", {Text, With({"b.bin", "bbbb"}, 0, 12)}, {}, {},
                  "entry b.bin uses compression method 12, which is not supported"},
        ShapeCase{"BytesAfterTheEndRecord", {Text}, Around("", "trailing bytes"), {},
                  "14 bytes follow the end record"},
        ShapeCase{"AStubBeforeTheArchive", {Text}, Around("MZ self-extractor stub", ""), {},
                  "bytes before the archive"},
        ShapeCase{"TwoEntriesWithOneName", {Text, ZipEntry{"a.txt", "again"}}, {}, {},
                  "two entries are named a.txt"},
        ShapeCase{"AnEntryWithoutAName", {Text, ZipEntry{"", "nameless"}}, {}, {},
                  "an entry has no name"},
        ShapeCase{"Zip64BytesAfterTheEndRecord", {Text}, [] {
                      ZipLayout layout = Zip64();
                      layout.trailing = "x";
                      return layout;
                  }(), {}, "1 bytes follow the end record"}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });
} // namespace
} // namespace Quorvel::Testing
