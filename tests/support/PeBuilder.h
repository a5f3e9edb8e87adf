#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quorvel::Testing
{
struct PeImageOptions
{
    bool is64Bit = false;
    // The four parts of the file version, most significant first.
    uint16_t fileVersion[4] = {1, 0, 0, 0};
    uint16_t productVersion[4] = {9, 9, 9, 9};
    bool withVersionResource = true;
    bool withFixedInfo = true; // the root block's value
    uint32_t signature = 0xFEEF04BD;
    uint32_t versionResourceId = 1;
    // Another resource type (an icon) and a named type ahead of RT_VERSION,
    // so a reader has to look the version up rather than take the first.
    bool withOtherResources = true;
};

// Where the builder put things, as file offsets, so tests can damage them.
struct PeLayout
{
    size_t peHeader = 0;       // "PE\0\0"
    size_t optionalHeader = 0; // its magic
    size_t resourceDirectoryEntry = 0; // data directory 2: RVA, size
    size_t sectionTable = 0;
    size_t resourceSection = 0;     // the root resource directory
    size_t versionTypeEntry = 0;    // the root's RT_VERSION entry: id, offset
    size_t versionNameDirectory = 0;
    size_t versionDataEntry = 0;    // RVA, size, code page, reserved
    size_t versionBlock = 0;        // VS_VERSIONINFO
    size_t fixedInfo = 0;           // VS_FIXEDFILEINFO (when present)
    size_t versionBlockEnd = 0;
};

struct PeImage
{
    std::string bytes;
    PeLayout layout;
};

// A minimal valid PE32 or PE32+ image: headers, a code section and a
// resource section holding the chosen version resource.
PeImage BuildPeImage(const PeImageOptions& options = PeImageOptions());

// The default options with the file version a.b.c.d.
PeImageOptions WithFileVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d,
                               bool is64Bit = false);
// The bytes of an image built from those options.
std::string PeBytes(uint16_t a, uint16_t b, uint16_t c, uint16_t d, bool is64Bit = false);

// Little-endian writes into an image, for damaged variants.
void PutU16(std::string& bytes, size_t offset, uint16_t value);
void PutU32(std::string& bytes, size_t offset, uint32_t value);
} // namespace Quorvel::Testing
