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
    uint32_t flags = 0;   // general purpose flags: 1 encrypted
    uint32_t method = 0;  // declared compression method; the data stays stored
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

// How the archive as a whole is laid out.
struct ZipLayout
{
    bool zip64 = false;   // every size and offset in zip64 fields and a zip64 end record
    std::string leading;  // bytes before the first entry (a self-extractor's stub)
    std::string trailing; // bytes after the end record
};

// The zip64 extra field of a local header (sizes) or a directory entry
// (sizes and the local header's offset).
inline std::string Zip64Extra(uint64_t size, const uint64_t* offset)
{
    std::string extra;
    Put16(extra, 1);
    Put16(extra, offset != nullptr ? 24 : 16);
    for (uint64_t value : {size, size})
    {
        Put32(extra, static_cast<uint32_t>(value));
        Put32(extra, static_cast<uint32_t>(value >> 32));
    }
    if (offset != nullptr)
    {
        Put32(extra, static_cast<uint32_t>(*offset));
        Put32(extra, static_cast<uint32_t>(*offset >> 32));
    }
    return extra;
}

inline void Put64(std::string& out, uint64_t value)
{
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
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

inline std::string ZipBytes(const std::vector<ZipEntry>& entries, const ZipLayout& layout = {})
{
    const uint32_t date = ((2024 - 1980) << 9) | (1 << 5) | 1;
    const uint32_t version = layout.zip64 ? 45 : 20;
    std::string out = layout.leading;
    std::string directory;
    for (const ZipEntry& entry : entries)
    {
        boost::crc_32_type crc;
        crc.process_bytes(entry.data.data(), entry.data.size());
        const uint32_t checksum = crc.checksum() ^ (entry.wrongCrc ? 0x5a5a5a5au : 0u);
        const uint64_t offset = out.size() - layout.leading.size();
        const uint32_t size = layout.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(entry.data.size());
        const std::string localExtra = layout.zip64 ? Zip64Extra(entry.data.size(), nullptr) : "";
        const std::string entryExtra = layout.zip64 ? Zip64Extra(entry.data.size(), &offset) : "";

        Put32(out, 0x04034b50);
        Put16(out, version);
        Put16(out, entry.flags);
        Put16(out, entry.method);
        Put16(out, 0);
        Put16(out, date);
        Put32(out, checksum);
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        Put16(out, static_cast<uint32_t>(localExtra.size()));
        out += entry.name + localExtra;
        out += entry.data;

        Put32(directory, 0x02014b50);
        Put16(directory, (entry.host << 8) | version); // made on Unix: the attributes hold modes
        Put16(directory, version);
        Put16(directory, entry.flags);
        Put16(directory, entry.method);
        Put16(directory, 0);
        Put16(directory, date);
        Put32(directory, checksum);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(entry.name.size()));
        Put16(directory, static_cast<uint32_t>(entryExtra.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, UnixAttributes(entry.kind, entry.mode));
        Put32(directory, layout.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(offset));
        directory += entry.name + entryExtra;
    }
    const uint64_t directoryOffset = out.size() - layout.leading.size();
    out += directory;
    if (layout.zip64)
    {
        const uint64_t recordOffset = out.size() - layout.leading.size();
        Put32(out, 0x06064b50);
        Put64(out, 44);
        Put16(out, 45);
        Put16(out, 45);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, entries.size());
        Put64(out, entries.size());
        Put64(out, directory.size());
        Put64(out, directoryOffset);
        Put32(out, 0x07064b50);
        Put32(out, 0);
        Put64(out, recordOffset);
        Put32(out, 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, layout.zip64 ? 0xFFFFu : static_cast<uint32_t>(entries.size()));
    Put16(out, layout.zip64 ? 0xFFFFu : static_cast<uint32_t>(entries.size()));
    Put32(out, layout.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(directory.size()));
    Put32(out, layout.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(directoryOffset));
    Put16(out, 0);
    return out + layout.trailing;
}

// An archive made by Poco's compressor (deflated) from a folder tree.
inline void CompressFolder(const fs::path& folder, const std::string& archive)
{
    std::ofstream out(fs::path(archive).c_str(), std::ios::binary);
    Poco::Zip::Compress compress(out, true);
    // Poco takes UTF-8 paths.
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
