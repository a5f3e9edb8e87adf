#include "tests/support/PeBuilder.h"

#include <vector>

namespace Quorvel::Testing
{
namespace
{
// The high bit marks a target as another directory in an entry's offset, and marks a string
// instead of a number in its name.
constexpr uint32_t SubdirectoryFlag = 0x80000000;
// The section is loaded at this address but lies at 0x400 in the file, so address 0x2010 is file
// offset 0x410.
constexpr uint32_t ResourceSectionRva = 0x2000;
// One block of 0x200 bytes for the headers and one for .text come before it.
constexpr size_t ResourceSectionFileOffset = 0x400;
constexpr size_t FileAlignment = 0x200;

// Low byte first, as PE files are little-endian: 0x1234 becomes 34 12.
void Append16(std::string& bytes, uint16_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

void Append32(std::string& bytes, uint32_t value)
{
    Append16(bytes, static_cast<uint16_t>(value & 0xFFFF));
    Append16(bytes, static_cast<uint16_t>(value >> 16));
}

void AppendWide(std::string& bytes, const std::u16string& text)
{
    for (char16_t unit : text)
        Append16(bytes, unit);
    Append16(bytes, 0);
}

// Adds nothing when the size already fits; 38 bytes aligned to 4 become 40.
void AlignTo(std::string& bytes, size_t alignment)
{
    while (bytes.size() % alignment != 0)
        bytes += '\0';
}

// One directory entry, 8 bytes in the file: a number or name, then where it leads.
struct Entry
{
    uint32_t name;
    uint32_t offset;
};

// A resource directory with its entries; returns the offset of the first.
size_t AppendDirectory(std::string& bytes, uint16_t namedCount, const std::vector<Entry>& entries)
{
    Append32(bytes, 0); // characteristics
    Append32(bytes, 0); // time stamp
    Append32(bytes, 0); // major, minor version
    Append16(bytes, namedCount);
    // The two counts split one list, so entries with a string name must come first in it.
    Append16(bytes, static_cast<uint16_t>(entries.size() - namedCount));
    // The header before the entries takes 16 bytes, so the first entry is 16 bytes after the
    // directory's start.
    const size_t first = bytes.size();
    for (const Entry& entry : entries)
    {
        Append32(bytes, entry.name);
        Append32(bytes, entry.offset);
    }
    return first;
}

// A block of a version resource: length, value length, type, key, padding,
// value, padding, children.
std::string VersionBlock(const std::u16string& key, uint16_t type, const std::string& value,
                         uint16_t valueLength, const std::string& children)
{
    // The six header bytes are filled in at the end, because the length covers the children too.
    std::string block(6, '\0');
    AppendWide(block, key);
    // Padding is counted from the block's own start, which works because each block is itself
    // placed at a multiple of 4. For "Translation", 6 + 24 bytes are padded to 32, and the 4-byte
    // value makes the length 36.
    AlignTo(block, 4);
    block += value;
    AlignTo(block, 4);
    block += children;
    PutU16(block, 0, static_cast<uint16_t>(block.size()));
    PutU16(block, 2, valueLength);
    PutU16(block, 4, type);
    return block;
}

// Thirteen 32-bit fields, 52 bytes in all.
std::string FixedInfo(const PeImageOptions& options)
{
    const uint16_t* file = options.fileVersion;
    const uint16_t* product = options.productVersion;
    std::string value;
    Append32(value, options.signature);
    Append32(value, 0x00010000); // structure version
    Append32(value, (static_cast<uint32_t>(file[0]) << 16) | file[1]);
    Append32(value, (static_cast<uint32_t>(file[2]) << 16) | file[3]);
    Append32(value, (static_cast<uint32_t>(product[0]) << 16) | product[1]);
    Append32(value, (static_cast<uint32_t>(product[2]) << 16) | product[3]);
    Append32(value, 0x3F);        // flags mask
    Append32(value, 0);           // flags
    Append32(value, 0x00040004);  // VOS_NT_WINDOWS32
    Append32(value, 1);           // VFT_APP
    Append32(value, 0);           // subtype
    Append32(value, 0);           // date
    Append32(value, 0);
    return value;
}

std::string VersionResource(const PeImageOptions& options, size_t& fixedInfoOffset)
{
    std::string translation;
    Append16(translation, 0x0409);
    Append16(translation, 0x04B0);
    const std::string var = VersionBlock(u"Translation", 0, translation, 4, "");
    const std::string varFileInfo = VersionBlock(u"VarFileInfo", 1, "", 0, var);
    const std::string value = options.withFixedInfo ? FixedInfo(options) : std::string();
    // Without fixed information the value is empty, and this offset is where the VarFileInfo child
    // starts.
    fixedInfoOffset = 40; // 6 header bytes, 32 key bytes, 2 padding
    return VersionBlock(u"VS_VERSION_INFO", 0, value, static_cast<uint16_t>(value.size()),
                        varFileInfo);
}

// The resource section's bytes; offsets inside it go to `layout` relative to
// the section, and are moved to file offsets by the caller.
std::string ResourceSection(const PeImageOptions& options, PeLayout& layout)
{
    std::string section;
    std::vector<Entry> rootEntries;
    const uint16_t named = options.withOtherResources ? 1 : 0;
    if (options.withOtherResources)
    {
        // The named entry goes first, as the directory format requires.
        rootEntries.push_back({SubdirectoryFlag, 0}); // name and target patched below
        rootEntries.push_back({3, 0});                // RT_ICON
    }
    if (options.withVersionResource)
        rootEntries.push_back({16, 0}); // RT_VERSION
    // Keeps the root directory from being empty when both kinds of resource are switched off.
    if (rootEntries.empty())
        rootEntries.push_back({3, 0});
    const size_t rootFirst = AppendDirectory(section, named, rootEntries);
    // The version entry, when present, was added last. With all three entries it has index 2 and
    // lies at 16 + 2 * 8 = 32. Without a version resource this is the last icon entry.
    const size_t versionIndex = rootEntries.size() - 1;
    layout.versionTypeEntry = rootFirst + versionIndex * 8;

    // Every entry but the version one leads to a small icon subtree.
    const size_t iconTypeDirectory = section.size();
    const size_t iconTypeFirst =
        AppendDirectory(section, 0, {{1, SubdirectoryFlag}}); // target patched below
    const size_t iconNameDirectory = section.size();
    const size_t iconNameFirst = AppendDirectory(section, 0, {{0x409, 0}});
    PutU32(section, iconTypeFirst + 4, SubdirectoryFlag | static_cast<uint32_t>(iconNameDirectory));
    const size_t iconDataEntry = section.size();
    section.append(16, '\0');
    PutU32(section, iconNameFirst + 4, static_cast<uint32_t>(iconDataEntry));
    // This points the version entry at the icons as well, so its own target has to be set after
    // this loop.
    for (size_t i = 0; i < rootEntries.size(); ++i)
        PutU32(section, rootFirst + i * 8 + 4,
               SubdirectoryFlag | static_cast<uint32_t>(iconTypeDirectory));

    // The version subtree is written even when it is switched off; it is then just not linked from
    // the root, and the layout offsets stay valid.
    const size_t versionTypeDirectory = section.size();
    const size_t versionTypeFirst =
        AppendDirectory(section, 0, {{options.versionResourceId, 0}});
    layout.versionNameDirectory = section.size();
    const size_t versionNameFirst = AppendDirectory(section, 0, {{0x409, 0}});
    PutU32(section, versionTypeFirst + 4,
           SubdirectoryFlag | static_cast<uint32_t>(layout.versionNameDirectory));
    layout.versionDataEntry = section.size();
    section.append(16, '\0');
    // No flag here: an offset without the high bit leads to a data entry, the end of the tree.
    PutU32(section, versionNameFirst + 4, static_cast<uint32_t>(layout.versionDataEntry));
    if (options.withVersionResource)
        PutU32(section, layout.versionTypeEntry + 4,
               SubdirectoryFlag | static_cast<uint32_t>(versionTypeDirectory));

    if (options.withOtherResources)
    {
        const size_t nameString = section.size();
        // A resource name is stored as its length in units and then the units, without a NUL.
        Append16(section, 6);
        for (char16_t unit : std::u16string(u"MYTYPE"))
            Append16(section, unit);
        PutU32(section, rootFirst, SubdirectoryFlag | static_cast<uint32_t>(nameString));
    }

    // The name above takes 2 + 12 = 14 bytes and can leave the size off a multiple of 4.
    AlignTo(section, 4);
    const size_t iconData = section.size();
    section.append(32, '\x11');
    // Data entries hold an address in the loaded image, whereas directory entries hold offsets
    // within the section.
    PutU32(section, iconDataEntry, ResourceSectionRva + static_cast<uint32_t>(iconData));
    PutU32(section, iconDataEntry + 4, 32);

    size_t fixedInfo = 0;
    const std::string version = VersionResource(options, fixedInfo);
    // The 32 icon bytes start aligned, so the version block does too and its inner padding comes
    // out right.
    layout.versionBlock = section.size();
    layout.fixedInfo = layout.versionBlock + fixedInfo;
    section += version;
    layout.versionBlockEnd = section.size();
    PutU32(section, layout.versionDataEntry,
           ResourceSectionRva + static_cast<uint32_t>(layout.versionBlock));
    PutU32(section, layout.versionDataEntry + 4, static_cast<uint32_t>(version.size()));
    return section;
}

// Writes one 40-byte section header.
void AppendSection(std::string& bytes, const char* name, uint32_t virtualSize,
                   uint32_t virtualAddress, uint32_t rawSize, uint32_t rawOffset)
{
    std::string padded(name);
    // The name field is exactly 8 bytes: a shorter name is filled with NULs, a longer one cut.
    padded.resize(8, '\0');
    bytes += padded;
    Append32(bytes, virtualSize);
    Append32(bytes, virtualAddress);
    Append32(bytes, rawSize);
    Append32(bytes, rawOffset);
    bytes.append(12, '\0'); // relocations, line numbers, their counts
    Append32(bytes, 0x40000040);
}
} // namespace

// Overwrites bytes in place without growing the string, so offset + 1 must lie inside it.
void PutU16(std::string& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& bytes, size_t offset, uint32_t value)
{
    PutU16(bytes, offset, static_cast<uint16_t>(value & 0xFFFF));
    PutU16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

PeImage BuildPeImage(const PeImageOptions& options)
{
    PeImage image;
    PeLayout& layout = image.layout;
    const std::string resources = ResourceSection(options, layout);
    // Rounds up to whole blocks: 0x210 bytes give 0x400, while an exact multiple stays as it is.
    const uint32_t resourceRawSize =
        static_cast<uint32_t>((resources.size() + FileAlignment - 1) / FileAlignment * FileAlignment);

    std::string& bytes = image.bytes;
    bytes.assign(64, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    layout.peHeader = 0x80;
    // The field at 0x3C of the DOS header tells readers where the PE header starts.
    PutU32(bytes, 0x3C, static_cast<uint32_t>(layout.peHeader));
    bytes.resize(layout.peHeader, '\0');

    // The fixed part, 112 or 96 bytes, plus 16 directory entries of 8 bytes each.
    const uint16_t optionalSize = options.is64Bit ? 240 : 224;
    bytes += std::string("PE\0\0", 4);
    Append16(bytes, options.is64Bit ? 0x8664 : 0x014C);
    Append16(bytes, 2); // sections
    Append32(bytes, 0);
    Append32(bytes, 0);
    Append32(bytes, 0);
    Append16(bytes, optionalSize);
    Append16(bytes, options.is64Bit ? 0x0022 : 0x0102);

    // This is 0x80 + 4 signature bytes + 20 header bytes = 0x98.
    layout.optionalHeader = bytes.size();
    std::string optional(optionalSize, '\0');
    PutU16(optional, 0, options.is64Bit ? 0x20B : 0x10B);
    PutU32(optional, 32, 0x1000); // section alignment
    PutU32(optional, 36, static_cast<uint32_t>(FileAlignment));
    PutU32(optional, 56, ResourceSectionRva + 0x1000); // size of image
    PutU32(optional, 60, static_cast<uint32_t>(FileAlignment)); // size of headers
    const size_t directories = options.is64Bit ? 112 : 96;
    // The number of directory entries stands right before the table.
    PutU32(optional, directories - 4, 16);
    // Resources are directory entry 2, hence 2 * 8 = 16 bytes into the table, with the size 4
    // bytes after the address.
    PutU32(optional, directories + 16, ResourceSectionRva);
    PutU32(optional, directories + 20, static_cast<uint32_t>(resources.size()));
    layout.resourceDirectoryEntry = layout.optionalHeader + directories + 16;
    bytes += optional;

    layout.sectionTable = bytes.size();
    AppendSection(bytes, ".text", 0x10, 0x1000, static_cast<uint32_t>(FileAlignment),
                  static_cast<uint32_t>(FileAlignment));
    AppendSection(bytes, ".rsrc", static_cast<uint32_t>(resources.size()), ResourceSectionRva,
                  resourceRawSize, static_cast<uint32_t>(ResourceSectionFileOffset));
    // The headers must fit in 0x200 bytes, as resize would cut off more. The 64-bit ones end at
    // 152 + 240 + 2 * 40 = 472.
    bytes.resize(FileAlignment, '\0');
    bytes.append(FileAlignment, '\xCC');
    bytes += resources;
    bytes.resize(ResourceSectionFileOffset + resourceRawSize, '\0');

    // These were counted from the section's start and become file offsets here. The header offsets
    // are left out because they were taken from the file's bytes directly.
    for (size_t* offset : {&layout.resourceSection, &layout.versionTypeEntry,
                           &layout.versionNameDirectory, &layout.versionDataEntry,
                           &layout.versionBlock, &layout.fixedInfo, &layout.versionBlockEnd})
        *offset += ResourceSectionFileOffset;
    return image;
}

// Sets the file version and bitness; the other options, the product version among them, keep their
// defaults.
PeImageOptions WithFileVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d, bool is64Bit)
{
    PeImageOptions options;
    options.is64Bit = is64Bit;
    options.fileVersion[0] = a;
    options.fileVersion[1] = b;
    options.fileVersion[2] = c;
    options.fileVersion[3] = d;
    return options;
}

std::string PeBytes(uint16_t a, uint16_t b, uint16_t c, uint16_t d, bool is64Bit)
{
    return BuildPeImage(WithFileVersion(a, b, c, d, is64Bit)).bytes;
}
} // namespace Quorvel::Testing
