#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// One entry of a zip archive's central directory, zip64 sizes included.
struct ZipDirectoryEntry
{
    std::string storedName; // the bytes of the archive, as its reader hands them out
    std::string name;       // those bytes decoded to UTF-8 (ZipEntryName.h)
    uint64_t size = 0; // uncompressed
    uint64_t compressedSize = 0;
    uint64_t localOffset = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    bool unixModes = false; // made on Unix with a mode: `mode` holds it, type bits included
    uint32_t mode = 0;
};

struct ZipDirectory
{
    std::vector<ZipDirectoryEntry> entries;
    // Why the archive cannot be unpacked whole; "" when it can.
    std::string refusal;
};

// Reads the central directory of the archive in `in` (the whole stream is
// the archive), from its end record, or its zip64 end record when the end
// record defers to one. The archive is refused, with the reason in words,
// when the directory cannot be read, when bytes stand where the archive
// reader cannot place them (before the first entry, between the directory
// and its end record, after the end record's comment), when an entry's name
// cannot be decoded, when two entries have one decoded name, or when an entry
// is encrypted or uses a compression method other than stored or deflated:
// the reader would skip such an entry silently. Names in the reason are
// escaped as outside text.
// The input is untrusted: every offset and size is checked against the
// stream's length. Any thread; the stream's position is left anywhere.
ZipDirectory ReadZipDirectory(std::istream& in);
} // namespace Quorvel::UpdateManager
