#include "updatemanager/src/scanner/VersionFinder.h"
#include "common/Paths.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/updatemanager/support/ScratchRegistry.h"

#include "platform/PathText.h"
#include "platform/TextConversion.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

// Copies each byte into one UTF-16 unit, which is right for ASCII only. Key and file names here
// are ASCII; a folder path may not be and goes through Utf16.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A path text (narrow, UTF-8) as UTF-16.
std::u16string Utf16(const std::string& path)
{
    std::u16string text;
    // EXPECT does not end the function, so after a failed conversion the caller still gets
    // whatever `text` holds and the test is marked as failed.
    EXPECT_TRUE(Quorvel::Platform::Utf8ToUtf16(Quorvel::Platform::Utf8PathText(path), text)) << path;
    return text;
}

// A finder with a fixed answer, to watch the set's order and flags.
class FixedFinder : public VersionFinder
{
public:
    // `calls` is borrowed. The counter has to outlive the finder, so the tests declare it before
    // the set that owns the finder.
    FixedFinder(bool answers, bool present, std::string text, int* calls)
        : answers(answers), present(present), text(std::move(text)), calls(calls)
    {
    }
    bool FindVersion(std::string& version, bool& exists) override
    {
        // Counted whatever the answer is, so that a test can tell a finder that was asked in vain
        // from one that was skipped.
        ++*calls;
        exists = present;
        // An empty text leaves `version` untouched, so whatever the caller then sees there came
        // from the set itself.
        if (!text.empty())
            version = text;
        return answers;
    }

private:
    bool answers;
    bool present;
    std::string text;
    int* calls;
};

// The first two parts are cut to their low 8 bits, while the last two keep 16: 300 is 256 + 44 and
// gives "44" in front, but stays "300" in third place. Likewise 256 gives 0 and 511 gives 255.
TEST(ReadFileVersion, KeepsOnlyTheLowEightBitsOfTheFirstTwoParts)
{
    struct Case
    {
        uint16_t parts[4];
        const char* expected;
    };
    const Case cases[] = {
        {{300, 2, 1, 7}, "44.2.1.7"},
        {{1, 2, 300, 7}, "1.2.300.7"},
        {{2, 300, 65535, 65535}, "2.44.65535.65535"},
        {{256, 511, 0, 0}, "0.255.0.0"},
        {{10, 0, 19041, 1}, "10.0.19041.1"},
    };
    TempDir folder;
    // The table runs for both image widths, because 32-bit and 64-bit PE headers differ in layout
    // and the version has to be found in either.
    for (bool is64Bit : {false, true})
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.expected);
            const std::string path = folder / "app.exe";
            WriteFile(path, PeBytes(test.parts[0], test.parts[1], test.parts[2], test.parts[3], is64Bit));
            std::string version = "before";
            ASSERT_TRUE(ReadFileVersion(path, version));
            EXPECT_EQ(version, test.expected);
        }
}

TEST(ReadFileVersion, LeavesTheTextAloneWithoutVersionInformation)
{
    std::string version = "before";
    // On Linux this path is the running program: a file that can be read but is no PE image. The
    // failure thus comes from the content, not from a missing file.
    EXPECT_FALSE(ReadFileVersion("/proc/self/exe", version));
    EXPECT_EQ(version, "before");
}

// GoogleTest builds a new fixture object for each test, so files and log messages do not carry
// over from one test to the next.
class VersionFinders : public ::testing::Test
{
protected:
    TempDir folder;
    LogCapture log;
};

TEST_F(VersionFinders, FileFinderReportsPresenceAndTheVersion)
{
    const std::string path = folder / "app.exe";
    WriteFile(path, PeBytes(300, 2, 1, 7));
    FileVersionFinder finder(path);
    std::string version;
    bool exists = false;
    ASSERT_TRUE(finder.FindVersion(version, exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(version, "44.2.1.7");
    EXPECT_TRUE(log.Contains("FileVersion: Found version 44.2.1.7 for item " + path));
}

TEST_F(VersionFinders, FileFinderSeparatesMissingFromUnversioned)
{
    std::string version = "before";
    // Starts as true so that the missing file has to clear it. The second call then finds false
    // and has to set it again.
    bool exists = true;
    EXPECT_FALSE(FileVersionFinder(folder / "missing.exe").FindVersion(version, exists));
    EXPECT_FALSE(exists);
    // The test program itself is an ELF file: present, without a version.
    EXPECT_FALSE(FileVersionFinder("/proc/self/exe").FindVersion(version, exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(version, "before");
    // Finding nothing is no event for a single file finder; the message about it belongs to the
    // set.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(VersionFinders, JsonFinderReadsTheTopLevelVersion)
{
    const std::string path = folder / "version.json";
    // The nested "version" stands first in the text, so a search for the name at any depth would
    // give "9".
    WriteFile(path, R"({"name": "x", "nested": {"version": "9"}, "version": "2.5.1"})");
    std::string version;
    bool exists = false;
    ASSERT_TRUE(JsonVersionFinder(path).FindVersion(version, exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(version, "2.5.1");
    EXPECT_TRUE(log.Contains("JsonVersion: Found version 2.5.1 for item " + path));
}

// An empty version is no answer, yet it replaces the caller's text. The set shows the same effect
// when such a file comes last.
TEST_F(VersionFinders, JsonFinderWithAnEmptyVersionAnswersNoButWritesIt)
{
    const std::string path = folder / "version.json";
    WriteFile(path, R"({"version": ""})");
    std::string version = "before";
    bool exists = false;
    EXPECT_FALSE(JsonVersionFinder(path).FindVersion(version, exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(version, "");
    EXPECT_FALSE(log.Contains("Bad json syntax"));
}

TEST_F(VersionFinders, JsonFinderWarnsAboutUnusableFiles)
{
    struct Case
    {
        const char* name;
        std::string content;
        // What follows the common start of the message. Errors of syntax repeat the path and add
        // the line in parentheses.
        std::string errorText;
    };
    const std::string path = folder / "v.json";
    const Case cases[] = {
        {"no version", R"({"Version": "1"})", "No such node (version)"},
        {"syntax error", "{\"version\": \"1\",\n}", path + "(2): expected key string"},
        {"not JSON", "version=1", path + "(1): expected value"},
        {"deeply nested", "{\"version\": \"1\", \"x\": " + std::string(100000, '[') + "]}",
         path + "(1): nesting too deep"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The whole message list is compared below, so a line left from the previous case would
        // fail this one.
        log.Clear();
        WriteFile(path, test.content);
        std::string version = "before";
        bool exists = false;
        EXPECT_FALSE(JsonVersionFinder(path).FindVersion(version, exists));
        // The file is there even though it cannot be used; only a missing file clears the flag.
        EXPECT_TRUE(exists);
        EXPECT_EQ(version, "before");
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"Bad json syntax in file '" + path + "': " + test.errorText});
    }
}

TEST_F(VersionFinders, JsonFinderIsQuietAboutAMissingFile)
{
    std::string version;
    bool exists = true;
    EXPECT_FALSE(JsonVersionFinder(folder / "none.json").FindVersion(version, exists));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(VersionFinders, SetStopsAtTheFirstAnswer)
{
    const std::string path = folder / "app.exe";
    WriteFile(path, PeBytes(1, 2, 3, 4));
    int calls = 0;
    VersionFinderSet set;
    set.Add(std::make_unique<FileVersionFinder>(folder / "missing.exe"));
    set.Add(std::make_unique<FileVersionFinder>(path));
    set.Add(std::make_unique<FixedFinder>(true, true, "9.9.9.9", &calls));
    std::string version;
    bool exists = false;
    ASSERT_TRUE(set.FindVersion(version, exists));
    EXPECT_EQ(version, "1.2.3.4");
    EXPECT_TRUE(exists);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(log.Contains("VersionFinderSet"));
}

// When no finder answers, the set still writes a text: "not_installed" if nothing was seen,
// "unknown" if something was there without a version. An empty version written by the last finder
// stays empty and does not become "unknown".
TEST_F(VersionFinders, SetTellsUnknownFromNotInstalled)
{
    WriteFile(folder / "plain.exe", "not a PE image");
    WriteFile(folder / "empty.json", R"({"version": ""})");
    struct Case
    {
        const char* name;
        std::vector<std::string> files; // .json files get a JSON finder
        std::string expected;
        bool exists;
    };
    // a.exe and b.json are never written to the folder, so they stand for missing files; plain.exe
    // and empty.json exist but yield no version.
    const Case cases[] = {
        {"nothing there", {folder / "a.exe", folder / "b.json"}, "not_installed", false},
        {"no finders", {}, "not_installed", false},
        {"present without version", {folder / "a.exe", folder / "plain.exe"}, "unknown", true},
        {"empty JSON version last", {folder / "plain.exe", folder / "empty.json"}, "", true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        log.Clear();
        VersionFinderSet set;
        // The length test comes first because size() - 5 would wrap around for a shorter name, and
        // compare() throws when its position lies past the end.
        for (const std::string& file : test.files)
            if (file.size() > 5 && file.compare(file.size() - 5, 5, ".json") == 0)
                set.Add(std::make_unique<JsonVersionFinder>(file));
            else
                set.Add(std::make_unique<FileVersionFinder>(file));
        std::string version = "before";
        // The opposite of the expected flag, so the set has to write it even when it holds no
        // finders.
        bool exists = !test.exists;
        EXPECT_FALSE(set.FindVersion(version, exists));
        EXPECT_EQ(version, test.expected);
        EXPECT_EQ(exists, test.exists);
        EXPECT_TRUE(log.Contains("VersionFinderSet: Didn't find any version number."));
    }
}

// The flags of the finders add up: true from the first has to survive false from the second.
// Neither finder writes a text, so "unknown" comes from the set.
TEST_F(VersionFinders, SetRemembersThatAnEarlierFinderSawSomething)
{
    int calls = 0;
    VersionFinderSet set;
    set.Add(std::make_unique<FixedFinder>(false, true, "", &calls));
    set.Add(std::make_unique<FixedFinder>(false, false, "", &calls));
    std::string version;
    bool exists = false;
    EXPECT_FALSE(set.FindVersion(version, exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(version, "unknown");
    EXPECT_EQ(calls, 2);
}

class RegistryVersionFinders : public VersionFinders
{
protected:
    void WriteInstallDir(Platform::RegistryValueType type, const std::string& data)
    {
        registry.Set(Platform::RegistryRoot::LocalMachine, productKey, u"InstallDir", type,
                     Utf16(data));
    }

    bool Find(const std::string& keyText, const std::string& fileName,
              const std::string& subFolder, std::string& version, bool& exists)
    {
        return RegKeyVersionFinder(Wide(keyText), Wide(fileName), Wide(subFolder))
            .FindVersion(version, exists);
    }

    // Has to stay above the two strings: members are initialized in the order of declaration, and
    // both are built from registry.Key().
    ScratchRegistry registry;
    const std::string productKey = registry.Key("V\\P");
    // Root, key and value name in one text. The part after the last separator is the value, the
    // rest is the key.
    const std::string installDir = "HKEY_LOCAL_MACHINE\\" + productKey + "\\InstallDir";
};

TEST_F(RegistryVersionFinders, ReadsTheFileInTheFolderTheValueNames)
{
    boost::filesystem::create_directories(folder.Path() / "bin");
    WriteFile(folder / "bin/app.exe", PeBytes(300, 2, 1, 7, true));
    WriteInstallDir(Platform::RegistryValueType::String, folder.Path().string());
    std::string lowerCase = installDir;
    for (char& c : lowerCase)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string slashBeforeValue =
        installDir.substr(0, installDir.rfind('\\')) + "/InstallDir";
    for (const std::string& keyText : {installDir, lowerCase, slashBeforeValue})
    {
        SCOPED_TRACE(keyText);
        log.Clear();
        std::string version;
        bool exists = false;
        ASSERT_TRUE(Find(keyText, "app.exe", "bin", version, exists));
        EXPECT_TRUE(exists);
        EXPECT_EQ(version, "44.2.1.7");
        const size_t split = keyText.find_last_of("/\\");
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"RegKeyVersion: Found version 44.2.1.7 for item " +
                                           keyText.substr(0, split) + "/" + keyText.substr(split + 1)});
    }
}

TEST_F(RegistryVersionFinders, JoinsFolderSubFolderAndFileWithSeparatorsOnlyWhereNeeded)
{
    WriteFile(folder / "app.exe", PeBytes(1, 2, 3, 4));
    boost::filesystem::create_directories(folder.Path() / "sub");
    WriteFile(folder / "sub/app.exe", PeBytes(5, 6, 7, 8));
    struct Case
    {
        std::string value;
        const char* subFolder;
        const char* expected;
    };
    const Case cases[] = {
        {folder.Path().string(), "", "1.2.3.4"},
        {folder.Path().string() + "/", "", "1.2.3.4"},
        {folder.Path().string() + "/", "sub", "5.6.7.8"},
        {folder.Path().string(), "sub/", "5.6.7.8"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.value + " + " + test.subFolder);
        WriteInstallDir(Platform::RegistryValueType::String, test.value);
        std::string version;
        bool exists = false;
        ASSERT_TRUE(Find(installDir, "app.exe", test.subFolder, version, exists));
        EXPECT_EQ(version, test.expected);
    }
}

TEST_F(RegistryVersionFinders, FindsNothingWithoutAUsableValue)
{
    WriteFile(folder / "app.exe", PeBytes(1, 2, 3, 4));
    std::string slashesOnly = installDir;
    for (char& c : slashesOnly)
        if (c == '\\')
            c = '/';
    struct Case
    {
        const char* name;
        Platform::RegistryValueType type;
        std::string keyText;
    };
    const Case cases[] = {
        {"expandable string", Platform::RegistryValueType::ExpandString, installDir},
        {"number", Platform::RegistryValueType::Other, installDir},
        {"forward slashes only", Platform::RegistryValueType::String, slashesOnly},
        {"missing value", Platform::RegistryValueType::String,
         "HKEY_LOCAL_MACHINE\\" + productKey + "\\Other"},
        {"missing key", Platform::RegistryValueType::String,
         "HKEY_LOCAL_MACHINE\\" + registry.Key("V\\Q") + "\\InstallDir"},
        {"other root", Platform::RegistryValueType::String,
         "HKEY_CURRENT_USER\\" + productKey + "\\InstallDir"},
        {"root alone", Platform::RegistryValueType::String, "HKEY_LOCAL_MACHINE"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        WriteInstallDir(test.type, folder.Path().string());
        std::string version = "before";
        bool exists = true;
        EXPECT_FALSE(Find(test.keyText, "app.exe", "", version, exists));
        EXPECT_FALSE(exists);
        EXPECT_EQ(version, "before");
    }
}

TEST_F(RegistryVersionFinders, ReportsAFileThatIsThereWithoutAVersion)
{
    WriteFile(folder / "plain.exe", "plain");
    WriteInstallDir(Platform::RegistryValueType::String, folder.Path().string());
    std::string version;
    bool exists = false;
    EXPECT_FALSE(Find(installDir, "plain.exe", "", version, exists));
    EXPECT_TRUE(exists);
    EXPECT_FALSE(Find(installDir, "gone.exe", "", version, exists));
    EXPECT_FALSE(exists);
}

TEST_F(RegistryVersionFinders, RejectsAnUnknownRootWithOneErrorLine)
{
    std::string version;
    bool exists = true;
    EXPECT_FALSE(Find("HKEY_USERS\\S-1-5\\Software\\InstallDir", "app.exe", "", version, exists));
    EXPECT_FALSE(exists);
    const std::vector<std::string> lines = log.Lines();
    // ASSERT rather than EXPECT, since the next checks index into the list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("| external        | error  | "), std::string::npos);
    EXPECT_EQ(log.Messages()[0],
              "Reg Key is none of {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}\n"
              " The registrykey could not be resolved.");
}

TEST(RegistryRootFor, MatchesTheStartWithoutRegardToCase)
{
    LogCapture log;
    EXPECT_EQ(RegistryRootFor(u"HKEY_CURRENT_USER\\Software"), Platform::RegistryRoot::CurrentUser);
    EXPECT_EQ(RegistryRootFor(u"hkey_local_machine"), Platform::RegistryRoot::LocalMachine);
    EXPECT_EQ(RegistryRootFor(u"Hkey_Classes_Root\\x"), Platform::RegistryRoot::ClassesRoot);
    EXPECT_EQ(RegistryRootFor(u"HKEY_LOCAL_MACHINE_EXTRA\\x"),
              Platform::RegistryRoot::LocalMachine);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(RegistryRootFor(u"HKEY_LOCAL"));
    EXPECT_FALSE(RegistryRootFor(u" HKEY_LOCAL_MACHINE"));
    EXPECT_FALSE(RegistryRootFor(u""));
    EXPECT_EQ(log.Count("Reg Key is none of"), 3u);
}

class RegistryStrings : public ::testing::Test
{
protected:
    std::optional<std::string> ReadData(const std::u16string& data)
    {
        registry.Set(Platform::RegistryRoot::CurrentUser, key, u"V",
                     Platform::RegistryValueType::String, data);
        return ReadRegistryString(Platform::RegistryRoot::CurrentUser, Wide(key), u"V",
                                  Platform::RegistryView::Registry64);
    }

    ScratchRegistry registry;
    const std::string key = registry.Key("K");
};

TEST_F(RegistryStrings, FitInto4096BytesAsUtf16WithTheirTerminator)
{
    EXPECT_EQ(ReadData(std::u16string(2047, u'a')), std::string(2047, 'a'));
    EXPECT_FALSE(ReadData(std::u16string(2048, u'a')));
    // A character outside the basic plane takes two UTF-16 units; the text
    // is the system's narrow form of it.
    const std::u16string twoUnits = std::u16string(2045, u'a') + u"\U0001F600";
    EXPECT_EQ(ReadData(twoUnits), Platform::NarrowFromUtf16(twoUnits));
    EXPECT_FALSE(ReadData(u'a' + twoUnits));
    // Accented characters are one unit each: the limit counts units.
    const std::u16string accented(2047, u'\u00e9');
    EXPECT_EQ(ReadData(accented), Platform::NarrowFromUtf16(accented));
}

TEST_F(RegistryStrings, EndAtAnEmbeddedNul)
{
    // The length 9 is given because the constructor would otherwise stop at the NUL itself.
    // Reading ends there and keeps the first 6 characters.
    EXPECT_EQ(ReadData(std::u16string(u"/opt/a\0/b", 9)), "/opt/a");
}

TEST(ExpandPathPlaceholders, ReplacesTheKnownFolderTokens)
{
    ScopedEnvironment home("HOME", std::string("/home/tester"));
    const auto folder = [](Quorvel::KnownFolder known) {
        std::string path;
        EXPECT_TRUE(Quorvel::GetKnownFolderPath(known, path));
        return path;
    };
    const std::string pf86 = folder(Quorvel::KnownFolder::ProgramFilesX86);
    // Windows gives a 32-bit process no 64-bit Program Files folder; it is
    // then the system drive's, written with the system's separator.
    std::string pf64;
    if (!Quorvel::GetKnownFolderPath(Quorvel::KnownFolder::ProgramFilesX64, pf64))
        pf64 = std::string(std::getenv("SystemDrive")) + "\\Program Files";
    const std::string data = folder(Quorvel::KnownFolder::ProgramData);
    const std::string user = folder(Quorvel::KnownFolder::Profile);
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"<pf86>/Vendor/app.exe", pf86 + "/Vendor/app.exe"},
        {"<pf64>/Vendor", pf64 + "/Vendor"},
        {"<data>/Vendor/v.json", data + "/Vendor/v.json"},
        {"<user>/.app", user + "/.app"},
        {"<user>;<data>", user + ";" + data},
        {"<USER>/x", "<USER>/x"},
        {"<name>/<user>", "<name>/" + user},
        {"a<b<user>", "a<b<user>"},
        {"<user", "<user"},
        {"user>", "user>"},
        {"", ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ExpandPathPlaceholders(test.text), test.expected) << test.text;
}
} // namespace
} // namespace Quorvel::Testing
