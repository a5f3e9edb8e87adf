/*
 * Digs the fixed version numbers out of a PE image in three stages, each feeding the next. PeImage
 * reads the headers and the section table, FindVersionResource walks the resource tree down to a
 * data address, and ReadRootValue decodes the block found there. The later stages work with
 * relative virtual addresses, which PeImage::Locate turns into file offsets, so the headers must
 * be read first. A failure at any stage ends the chain with false, and the result is written as
 * the very last step.
 */
#include "platform/PeVersionResource.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace Quorvel::Platform
{
namespace
{
// Borrows the bytes without copying them, so the buffer must outlive this object.
class MemorySource : public ByteSource
{
public:
    MemorySource(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint64_t Size() const override { return size; }

protected:
    // Relies on ByteSource::Read having checked the range. Zero lengths skip memcpy, which must
    // not be given a null pointer even for no bytes.
    bool ReadWithin(uint64_t offset, void* out, size_t length) const override
    {
        if (length != 0)
            std::memcpy(out, data + offset, length);
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: bytes 0B 01
// give 0x10B.
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would overflow
// when shifted by 24.
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t DosHeaderSize = 64;
constexpr size_t PeOffsetField = 0x3C;
constexpr size_t FileHeaderSize = 24; // "PE\0\0" and the COFF header
constexpr size_t SectionHeaderSize = 40;
constexpr size_t DataDirectorySize = 8;
constexpr size_t ResourceDirectoryIndex = 2;
constexpr uint16_t Pe32Magic = 0x10B;
constexpr uint16_t Pe32PlusMagic = 0x20B;

constexpr uint32_t ResourceTypeVersion = 16;
constexpr uint32_t VersionResourceId = 1;
// Set in an entry's offset field when it leads to another directory instead of to data; the lower
// 31 bits are the offset.
constexpr uint32_t SubdirectoryFlag = 0x80000000;
constexpr size_t ResourceDirectoryHeaderSize = 16;
constexpr size_t ResourceEntrySize = 8;
constexpr size_t ResourceDataEntrySize = 16;

constexpr size_t VersionBlockHeaderSize = 6; // length, value length, type
constexpr size_t FixedFileInfoSize = 13 * 4;
constexpr uint32_t FixedFileInfoSignature = 0xFEEF04BD;

struct Section
{
    uint32_t virtualAddress = 0;
    uint32_t availableSize = 0; // bytes that both the image and the file hold
    uint32_t rawOffset = 0;
};

// The headers of a PE image, enough to map relative virtual addresses to
// file offsets and to find the resource section.
class PeImage
{
public:
    // Holds a reference to the source, which must outlive the image.
    explicit PeImage(const ByteSource& source) : source(source) {}

    // Call once, before Locate or ReadAt: until then there are no sections and every lookup fails,
    // while a second call would append the sections again.
    bool ReadHeaders()
    {
        uint8_t dos[DosHeaderSize];
        if (!source.Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        // Kept in 64 bits so that adding header sizes to a large 32-bit offset cannot wrap.
        const uint64_t peOffset = U32(dos + PeOffsetField);
        uint8_t header[FileHeaderSize];
        if (!source.Read(peOffset, header, sizeof header) ||
            std::memcmp(header, "PE\0\0", 4) != 0)
            return false;
        const uint16_t sectionCount = U16(header + 6);
        const uint16_t optionalSize = U16(header + 20);
        if (!source.Holds(peOffset + FileHeaderSize, optionalSize))
            return false;
        std::vector<uint8_t> optional(optionalSize);
        if (!source.Read(peOffset + FileHeaderSize, optional.data(), optional.size()) ||
            !ReadResourceDirectory(optional))
            return false;
        // The section table starts where the optional header ends, and that header's length is the
        // one the file states.
        return ReadSections(peOffset + FileHeaderSize + optionalSize, sectionCount);
    }

    uint32_t ResourceRva() const { return resourceRva; }

    // The file offset of `length` bytes at a relative virtual address; false
    // unless they all lie in the file data of one section.
    bool Locate(uint64_t rva, uint64_t length, uint64_t& offset) const
    {
        for (const Section& section : sections)
        {
            if (rva < section.virtualAddress)
                continue;
            // Comparing against the remaining space avoids an overflowing sum. With a section at
            // 0x1000 holding 0x200 bytes, address 0x11F0 gives 0x1F0, leaving 0x10 bytes, so a
            // length of 0x20 is refused.
            const uint64_t into = rva - section.virtualAddress;
            if (into > section.availableSize || length > section.availableSize - into)
                continue;
            offset = section.rawOffset + into;
            // A section header may claim data past the end of the file, so the range is checked
            // against the source too.
            return source.Holds(offset, length);
        }
        return false;
    }

    bool ReadAt(uint64_t rva, void* out, size_t length) const
    {
        uint64_t offset = 0;
        return Locate(rva, length, offset) && source.Read(offset, out, length);
    }

private:
    // The data directories follow the fields that differ between PE32 and
    // PE32+; only their position differs.
    bool ReadResourceDirectory(const std::vector<uint8_t>& optional)
    {
        if (optional.size() < 2)
            return false;
        size_t countOffset = 0;
        const uint16_t magic = U16(optional.data());
        if (magic == Pe32Magic)
            countOffset = 92;
        else if (magic == Pe32PlusMagic)
            countOffset = 108;
        else
            return false;
        // Skips the 4-byte directory count and two 8-byte entries: 92 + 4 + 16 = 112 for PE32, 128
        // for PE32+.
        const size_t entryOffset = countOffset + 4 + ResourceDirectoryIndex * DataDirectorySize;
        // The size test comes first so that the count is read inside the buffer; the count must be
        // at least 3 for index 2 to exist.
        if (optional.size() < entryOffset + DataDirectorySize ||
            U32(optional.data() + countOffset) <= ResourceDirectoryIndex)
            return false;
        resourceRva = U32(optional.data() + entryOffset);
        const uint32_t resourceSize = U32(optional.data() + entryOffset + 4);
        return resourceRva != 0 && resourceSize != 0;
    }

    bool ReadSections(uint64_t tableOffset, uint16_t count)
    {
        // Sizes from the file are checked before anything is allocated for them.
        const size_t tableSize = static_cast<size_t>(count) * SectionHeaderSize;
        if (!source.Holds(tableOffset, tableSize))
            return false;
        std::vector<uint8_t> table(tableSize);
        if (!source.Read(tableOffset, table.data(), table.size()))
            return false;
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* header = table.data() + i * SectionHeaderSize;
            const uint32_t virtualSize = U32(header + 8);
            Section section;
            section.virtualAddress = U32(header + 12);
            section.availableSize = U32(header + 16);
            section.rawOffset = U32(header + 20);
            // The smaller size wins: file data past the virtual size is padding, and memory past
            // the file data has no bytes to read. A virtual size of zero leaves the file size in
            // force.
            if (virtualSize != 0)
                section.availableSize = std::min(section.availableSize, virtualSize);
            sections.push_back(section);
        }
        return !sections.empty();
    }

    const ByteSource& source;
    uint32_t resourceRva = 0;
    std::vector<Section> sections;
};

// The offset field of a resource directory's entry with the given id, or of
// its first entry when no id is given.
std::optional<uint32_t> FindResourceEntry(const PeImage& image, uint32_t directory,
                                          std::optional<uint32_t> id)
{
    // Directory offsets count from the start of the resource data, not from the image; the 64-bit
    // sum cannot wrap.
    const uint64_t at = static_cast<uint64_t>(image.ResourceRva()) + directory;
    uint8_t header[ResourceDirectoryHeaderSize];
    if (!image.ReadAt(at, header, sizeof header))
        return std::nullopt;
    // Named entries and id entries are counted separately but stored in one run, named ones first.
    // The sum is wider than 16 bits because two full counts would overflow it.
    const size_t count = static_cast<size_t>(U16(header + 12)) + U16(header + 14);
    uint64_t offset = 0;
    // Locate serves here as a range check before the buffer is allocated; its offset is not used
    // further.
    if (count == 0 || !image.Locate(at + sizeof header, count * ResourceEntrySize, offset))
        return std::nullopt;
    std::vector<uint8_t> entries(count * ResourceEntrySize);
    if (!image.ReadAt(at + sizeof header, entries.data(), entries.size()))
        return std::nullopt;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = entries.data() + i * ResourceEntrySize;
        // A named entry has its top bit set, so it never equals an id.
        if (!id || U32(entry) == *id)
            return U32(entry + 4);
    }
    return std::nullopt;
}

// Passes a failed lookup through as empty, so calls can be nested. An entry of 0x80000018 gives
// directory offset 0x18; one without the flag is data and gives nothing.
std::optional<uint32_t> Subdirectory(std::optional<uint32_t> entry)
{
    if (!entry || (*entry & SubdirectoryFlag) == 0)
        return std::nullopt;
    return *entry & ~SubdirectoryFlag;
}

// Type, then name, then language; the third level must hold data.
bool FindVersionResource(const PeImage& image, uint32_t& dataRva, uint32_t& dataSize)
{
    const auto type = Subdirectory(FindResourceEntry(image, 0, ResourceTypeVersion));
    if (!type)
        return false;
    const auto name = Subdirectory(FindResourceEntry(image, *type, VersionResourceId));
    if (!name)
        return false;
    // No id is asked for, so the first language listed is taken.
    const auto language = FindResourceEntry(image, *name, std::nullopt);
    if (!language || (*language & SubdirectoryFlag) != 0)
        return false;
    uint8_t data[ResourceDataEntrySize];
    if (!image.ReadAt(static_cast<uint64_t>(image.ResourceRva()) + *language, data, sizeof data))
        return false;
    // Unlike the directory offsets, this address is relative to the image, so ResourceRva must not
    // be added to it.
    dataRva = U32(data);
    dataSize = U32(data + 4);
    return true;
}

// The root block: length, value length, type, a NUL-terminated UTF-16 key,
// padding to four bytes, then the fixed information as its value.
bool ReadRootValue(const PeImage& image, uint32_t rva, uint32_t size, FixedFileInfo& out)
{
    uint8_t head[VersionBlockHeaderSize];
    if (size < sizeof head || !image.ReadAt(rva, head, sizeof head))
        return false;
    // Trusts neither length alone: the block ends at the shorter of its own stated length and the
    // resource's size. The 16-bit field also caps the allocation below at 65535 bytes.
    const size_t blockLength = std::min<size_t>(U16(head), size);
    const uint16_t valueLength = U16(head + 2);
    uint64_t offset = 0;
    if (blockLength < sizeof head || !image.Locate(rva, blockLength, offset))
        return false;
    std::vector<uint8_t> block(blockLength);
    if (!image.ReadAt(rva, block.data(), block.size()))
        return false;

    // Steps through the key one UTF-16 unit at a time to its NUL; the key's text is not compared
    // with anything. A key without a NUL inside the block fails.
    size_t position = VersionBlockHeaderSize;
    for (;; position += 2)
    {
        if (position + 2 > blockLength)
            return false;
        if (U16(block.data() + position) == 0)
            break;
    }
    // Moves past the NUL and rounds up to a multiple of four. For a 15-character key the NUL is at
    // 6 + 30 = 36, so the value starts at (36 + 5) & ~3 = 40.
    position = (position + 2 + 3) & ~static_cast<size_t>(3);
    if (valueLength < FixedFileInfoSize || position + FixedFileInfoSize > blockLength)
        return false;
    const uint8_t* value = block.data() + position;
    if (U32(value) != FixedFileInfoSignature)
        return false;

    // Word 0 is the signature just checked, so the twelve fields come from words 1 to 12. Their
    // order must match the declaration order of FixedFileInfo.
    uint32_t words[12];
    for (size_t i = 0; i < 12; ++i)
        words[i] = U32(value + 4 * (i + 1));
    out = FixedFileInfo{words[0], words[1], words[2], words[3],  words[4],  words[5],
                        words[6], words[7], words[8], words[9], words[10], words[11]};
    return true;
}
} // namespace

bool ReadPeFixedFileInfo(const ByteSource& source, FixedFileInfo& out)
{
    PeImage image(source);
    uint32_t dataRva = 0;
    uint32_t dataSize = 0;
    // The order of the && chain matters: dataRva and dataSize hold nothing useful until
    // FindVersionResource succeeds.
    return image.ReadHeaders() && FindVersionResource(image, dataRva, dataSize) &&
           ReadRootValue(image, dataRva, dataSize, out);
}

bool ParseFixedFileInfo(const uint8_t* data, size_t size, FixedFileInfo& out)
{
    // A null pointer counts as an empty image, so the first header read fails and the answer is
    // false.
    if (data == nullptr)
        size = 0;
    MemorySource source(data, size);
    return ReadPeFixedFileInfo(source, out);
}
} // namespace Quorvel::Platform
