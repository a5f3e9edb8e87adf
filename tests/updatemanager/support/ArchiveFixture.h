#pragma once
// Shared by the archive tests: zip archives written byte by byte or made by
// Poco's compressor, and an installer job that unpacks one.

#include "tests/updatemanager/support/InstallerFixture.h"

#include "platform/PathText.h"
#include "tests/support/TempDir.h"

#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <boost/crc.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace fs = boost::filesystem;

// Archive bytes written by hand, so that a test can put in what no archiver
// would: unsafe names, symbolic links, a wrong checksum. Entries are stored.
struct ZipEntry
{
    enum Kind
    {
        File,
        Folder,
        Link,
    };
    std::string name;
    std::string data; // a link's target for Link
    Kind kind = File;
    bool wrongCrc = false;
    uint32_t mode = 0;    // Unix mode with its type bits; 0: by kind
    uint32_t host = 3;    // system the archive was made on: 3 Unix, 0 FAT
};

inline void Put16(std::string& out, uint32_t value)
{
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

inline void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

inline uint32_t UnixAttributes(ZipEntry::Kind kind, uint32_t mode)
{
    if (mode != 0)
        return mode << 16;
    if (kind == ZipEntry::Folder)
        return (040755u << 16) | 0x10;
    if (kind == ZipEntry::Link)
        return 0120777u << 16;
    return 0100644u << 16;
}

inline std::string ZipBytes(const std::vector<ZipEntry>& entries)
{
    const uint32_t date = ((2024 - 1980) << 9) | (1 << 5) | 1;
    std::string out;
    std::string directory;
    for (const ZipEntry& entry : entries)
    {
        boost::crc_32_type crc;
        crc.process_bytes(entry.data.data(), entry.data.size());
        const uint32_t checksum = crc.checksum() ^ (entry.wrongCrc ? 0x5a5a5a5au : 0u);
        const auto size = static_cast<uint32_t>(entry.data.size());
        const auto offset = static_cast<uint32_t>(out.size());

        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, date);
        Put32(out, checksum);
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        Put16(out, 0);
        out += entry.name;
        out += entry.data;

        Put32(directory, 0x02014b50);
        Put16(directory, (entry.host << 8) | 20); // made on Unix: the attributes hold modes
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, date);
        Put32(directory, checksum);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(entry.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, UnixAttributes(entry.kind, entry.mode));
        Put32(directory, offset);
        directory += entry.name;
    }
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

// An archive made by Poco's compressor (deflated) from a folder tree.
inline void CompressFolder(const fs::path& folder, const std::string& archive)
{
    std::ofstream out(archive, std::ios::binary);
    Poco::Zip::Compress compress(out, true);
    // Poco takes UTF-8 paths; the narrow form of a Windows path is ANSI.
    compress.addRecursive(Poco::Path::forDirectory(Platform::Utf8PathText(folder)));
    compress.close();
}

class InstallerArchive : public InstallerFixture
{
protected:
    void SetUp() override { PrepareJob(); }

    // A package with a file at the top and one two folders down.
    std::string MakePackage(const std::string& name)
    {
        fs::create_directories(stage.Path() / "sub" / "inner");
        WriteFile(stage / "top.txt", "new top");
        WriteFile(stage / "sub/inner/deep.txt", "deep");
        const std::string archive = dir / name;
        CompressFolder(stage.Path(), archive);
        return archive;
    }

    TempDir stage;
};

// Entries that Poco's own decompressor unpacked wrongly, or whose fault it
// counted as installed.
struct EntryCase
{
    const char* name;
    std::string (*bytes)();
    bool installs;
    std::function<void(const fs::path& target)> arrange;
    std::function<void(const fs::path& target)> check;
};

inline void PrintTo(const EntryCase& row, std::ostream* out) { *out << row.name; }

class InstallerArchiveEntries : public InstallerArchive, public ::testing::WithParamInterface<EntryCase>
{
};

inline fs::perms Mode(const fs::path& file)
{
    return fs::status(file).permissions();
}
} // namespace Quorvel::Testing
