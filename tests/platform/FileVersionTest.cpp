#include "platform/FileVersion.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
bool ParseBytes(const std::string& bytes, Platform::FixedFileInfo& info)
{
    // An exact-size heap copy, so the sanitizers see any read past the end.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    return Platform::ParseFixedFileInfo(copy.data(), copy.size(), info);
}

bool ParseBytes(const std::string& bytes)
{
    Platform::FixedFileInfo info;
    return ParseBytes(bytes, info);
}

TEST(FileVersionReading, GivesTheStoredWordsOfThirtyTwoAndSixtyFourBitImages)
{
    TempDir folder;
    for (bool is64Bit : {false, true})
    {
        SCOPED_TRACE(is64Bit ? "PE32+" : "PE32");
        const std::string path = folder / (is64Bit ? "app64.exe" : "app32.exe");
        WriteFile(path, PeBytes(300, 2, 1, 7, is64Bit));
        Platform::FixedFileInfo info;
        ASSERT_TRUE(Platform::ReadFixedFileInfo(path, info));
        EXPECT_EQ(info.fileVersionMS, 0x012C0002u);
        EXPECT_EQ(info.fileVersionLS, 0x00010007u);
        EXPECT_EQ(info.productVersionMS, 0x00090009u);
        EXPECT_EQ(info.productVersionLS, 0x00090009u);
        EXPECT_EQ(info.structVersion, 0x00010000u);
        EXPECT_EQ(info.fileType, 1u);
    }
}

TEST(FileVersionReading, MemoryAndFileGiveTheSameAnswer)
{
    TempDir folder;
    const PeImage image = BuildPeImage(WithFileVersion(65535, 65535, 65535, 65535, true));
    WriteFile(folder / "max.dll", image.bytes);
    Platform::FixedFileInfo fromFile;
    Platform::FixedFileInfo fromMemory;
    ASSERT_TRUE(Platform::ReadFixedFileInfo(folder / "max.dll", fromFile));
    ASSERT_TRUE(ParseBytes(image.bytes, fromMemory));
    EXPECT_EQ(fromFile.fileVersionMS, 0xFFFFFFFFu);
    EXPECT_EQ(fromMemory.fileVersionMS, fromFile.fileVersionMS);
    EXPECT_EQ(fromMemory.fileVersionLS, fromFile.fileVersionLS);
}

TEST(FileVersionReading, FindsTheVersionWithoutOtherResourcesToo)
{
    PeImageOptions options = WithFileVersion(4, 3, 2, 1);
    options.withOtherResources = false;
    Platform::FixedFileInfo info;
    ASSERT_TRUE(ParseBytes(BuildPeImage(options).bytes, info));
    EXPECT_EQ(info.fileVersionMS, 0x00040003u);
    EXPECT_EQ(info.fileVersionLS, 0x00020001u);
}

TEST(FileVersionReading, FilesThatAreNotPeImagesHaveNoVersion)
{
    TempDir folder;
    WriteFile(folder / "empty", "");
    WriteFile(folder / "script.sh", "#!/bin/sh\necho MZ\n");
    WriteFile(folder / "mz-only", "MZ");
    for (const std::string& path : {folder / "empty", folder / "script.sh", folder / "mz-only",
                                    folder.Path().string(), folder / "missing.exe"})
    {
        SCOPED_TRACE(path);
        Platform::FixedFileInfo info;
        info.fileVersionMS = 123;
        EXPECT_FALSE(Platform::ReadFixedFileInfo(path, info));
        EXPECT_EQ(info.fileVersionMS, 123u);
    }
}

TEST(FileVersionReading, ImagesWithoutUsableVersionInformationGiveFalse)
{
    struct Case
    {
        const char* name;
        // Edits the options before the image is built, so the result is well formed apart from the
        // one property under test.
        std::function<void(PeImageOptions&)> change;
    };
    // The wrong signature differs from the real 0xFEEF04BD in its last digit only, so the whole
    // value has to be compared.
    const Case cases[] = {
        {"no version resource", [](PeImageOptions& o) { o.withVersionResource = false; }},
        {"no fixed information", [](PeImageOptions& o) { o.withFixedInfo = false; }},
        {"wrong signature", [](PeImageOptions& o) { o.signature = 0xFEEF04BC; }},
        {"version resource with another id", [](PeImageOptions& o) { o.versionResourceId = 2; }},
    };
    for (bool is64Bit : {false, true})
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.name) + (is64Bit ? " (PE32+)" : " (PE32)"));
            PeImageOptions options;
            options.is64Bit = is64Bit;
            test.change(options);
            EXPECT_FALSE(ParseBytes(BuildPeImage(options).bytes));
        }
}

TEST(FileVersionReading, EveryCutShortImageGivesFalse)
{
    for (bool is64Bit : {false, true})
    {
        const PeImage image = BuildPeImage(WithFileVersion(1, 2, 3, 4, is64Bit));
        // Shows that the full image is readable, so each failure below comes from the cut alone.
        ASSERT_TRUE(ParseBytes(image.bytes));
        // Tries each length from zero up to one byte short of the version block's end, which puts
        // a cut inside every structure on the way there.
        for (size_t length = 0; length < image.layout.versionBlockEnd; ++length)
            ASSERT_FALSE(ParseBytes(image.bytes.substr(0, length))) << "length " << length;
        // The padding after the resource data is not needed.
        EXPECT_TRUE(ParseBytes(image.bytes.substr(0, image.layout.versionBlockEnd)));
    }
}

// Several sizes below follow from the version block's layout: a 6-byte header and a 32-byte key
// with its terminator end at 38, padding brings that to 40, and the 52 bytes of fixed information
// end at 92. Lengths of 60 or 80 are therefore too small, and so is a value length of 51.
TEST(FileVersionReading, DamagedFieldsGiveFalse)
{
    struct Case
    {
        const char* name;
        // Overwrites bytes of the finished image; the layout gives the offsets, so one case serves
        // both formats.
        std::function<void(std::string&, const PeLayout&)> damage;
    };
    // Offsets follow the PE format. The word at 0x3C locates the PE header; from there, 6 is the
    // section count and 20 the optional header's size. The directory count sits 20 bytes before
    // the resource entry: two 8-byte entries and the 4-byte count itself, so a count of 2 leaves
    // the resource entry out. Section headers take 40 bytes, hence sectionTable + 40 for the
    // second one, where 16 is the size of its file data and 20 the offset of that data.
    const Case cases[] = {
        {"PE offset past the end", [](std::string& b, const PeLayout&) { PutU32(b, 0x3C, 0xFFFFFFF0); }},
        {"PE offset into the file's end",
         [](std::string& b, const PeLayout&) { PutU32(b, 0x3C, static_cast<uint32_t>(b.size() - 8)); }},
        {"PE signature", [](std::string& b, const PeLayout& l) { b[l.peHeader + 1] = 'X'; }},
        {"optional header magic", [](std::string& b, const PeLayout& l) { PutU16(b, l.optionalHeader, 0x107); }},
        {"optional header too small for the resource directory",
         [](std::string& b, const PeLayout& l) { PutU16(b, l.peHeader + 20, 100); }},
        {"optional header larger than the file",
         [](std::string& b, const PeLayout& l) { PutU16(b, l.peHeader + 20, 0xFFFF); }},
        {"two data directories only",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.resourceDirectoryEntry - 20, 2); }},
        {"no resource directory",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.resourceDirectoryEntry, 0); }},
        {"resource directory outside every section",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.resourceDirectoryEntry, 0x7FFFFFF0); }},
        {"resource directory at the end of its section",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.resourceDirectoryEntry, 0x2000 + 0x3F8); }},
        {"no sections", [](std::string& b, const PeLayout& l) { PutU16(b, l.peHeader + 6, 0); }},
        {"more sections than the file holds",
         [](std::string& b, const PeLayout& l) { PutU16(b, l.peHeader + 6, 0xFFFF); }},
        {"resource section data past the end",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.sectionTable + 40 + 20, 0xFFFFFE00); }},
        {"resource section without file data",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.sectionTable + 40 + 16, 0); }},
        {"root directory claiming 65535 entries",
         [](std::string& b, const PeLayout& l) { PutU16(b, l.resourceSection + 14, 0xFFFF); }},
        {"root directory without entries",
         [](std::string& b, const PeLayout& l) {
             // A directory counts named and numbered entries separately, at 12 and 14; both must
             // be zero for it to be empty.
             PutU16(b, l.resourceSection + 12, 0);
             PutU16(b, l.resourceSection + 14, 0);
         }},
        {"version type entry leading to data, not a directory",
         [](std::string& b, const PeLayout& l) {
             // An entry's second word marks a subdirectory with its top bit. The bit is clear
             // here, so the type level claims to lead straight to data.
             PutU32(b, l.versionTypeEntry + 4,
                    static_cast<uint32_t>(l.versionDataEntry - l.resourceSection));
         }},
        {"version type entry leading far outside",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.versionTypeEntry + 4, 0xFFFFFFFF); }},
        {"language level holding a directory",
         [](std::string& b, const PeLayout& l) {
             // Past the 16-byte directory header, this is the second word of the first entry. With
             // the top bit set it leads back to its own directory, so a reader that descended
             // without a depth limit would loop.
             PutU32(b, l.versionNameDirectory + 16 + 4,
                    0x80000000u | static_cast<uint32_t>(l.versionNameDirectory - l.resourceSection));
         }},
        {"data entry pointing past the end",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.versionDataEntry, 0xFFFFFFF0); }},
        {"data entry pointing before the resource section",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.versionDataEntry, 0x10); }},
        {"data entry smaller than a block header",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.versionDataEntry + 4, 5); }},
        {"data entry too small for the fixed information",
         [](std::string& b, const PeLayout& l) { PutU32(b, l.versionDataEntry + 4, 60); }},
        {"block length too small for the fixed information",
         [](std::string& b, const PeLayout& l) { PutU16(b, l.versionBlock, 80); }},
        {"value length too small", [](std::string& b, const PeLayout& l) { PutU16(b, l.versionBlock + 2, 51); }},
        {"key without its terminator",
         [](std::string& b, const PeLayout& l) {
             // After the 6-byte header, a length of 30 leaves 24 bytes, or 12 of the key's 15
             // characters, so the terminator lies outside the block.
             PutU16(b, l.versionBlock, 30);
         }},
    };
    for (bool is64Bit : {false, true})
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.name) + (is64Bit ? " (PE32+)" : " (PE32)"));
            // Built anew for each case, so damage does not add up.
            PeImage image = BuildPeImage(WithFileVersion(1, 2, 3, 4, is64Bit));
            test.damage(image.bytes, image.layout);
            EXPECT_FALSE(ParseBytes(image.bytes));
        }
}

TEST(FileVersionReading, ToleratesADataEntryLargerThanItsBlock)
{
    // The block's own length bounds what is read, as the system's reader does.
    PeImage image = BuildPeImage(WithFileVersion(5, 6, 7, 8));
    PutU32(image.bytes, image.layout.versionDataEntry + 4, 0xFFFFFFFF);
    Platform::FixedFileInfo info;
    ASSERT_TRUE(ParseBytes(image.bytes, info));
    EXPECT_EQ(info.fileVersionMS, 0x00050006u);
}

TEST(FileVersionReading, SurvivesEverySingleByteDamage)
{
    // No expectation on the answer: the sanitizer builds check that nothing
    // outside the image is read whatever a byte says.
    for (bool is64Bit : {false, true})
    {
        const PeImage image = BuildPeImage(WithFileVersion(1, 2, 3, 4, is64Bit));
        for (size_t offset = 0; offset < image.layout.versionBlockEnd; ++offset)
            for (char value : {'\x00', '\x7F', '\xFF'})
            {
                std::string damaged = image.bytes;
                damaged[offset] = value;
                ParseBytes(damaged);
            }
    }
}
} // namespace
} // namespace Quorvel::Testing
