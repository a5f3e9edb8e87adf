#include "updatemanager/src/scanner/VersionFinder.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"
#include "platform/Environment.h"
#include "platform/FileVersion.h"
#include "platform/PathSeparators.h"
#include "platform/TextConversion.h"
#include "updatemanager/release/JsonFile.h"
#include "updatemanager/src/scanner/Placeholders.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>

namespace Quorvel::UpdateManager
{
namespace
{
namespace fs = boost::filesystem;

constexpr const char* LogCategory = LogCategories::UpdateManager;
constexpr size_t RegistryBufferBytes = 4096;

// Uses the overload that reports through an error code, so a path that cannot be examined counts
// as absent instead of throwing.
bool EntryExists(const fs::path& path)
{
    boost::system::error_code error;
    return fs::exists(path, error) && !error;
}

// Each UTF-16 unit cut to its low 8 bits, as the log line has it.
std::string EightBitText(const std::u16string& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t unit : text)
        narrow += static_cast<char>(unit & 0xFF);
    return narrow;
}

fs::path PathFromUtf16(const std::u16string& text)
{
    return fs::path(Platform::NarrowFromUtf16(text));
}

// Folds ASCII letters only, independent of the locale. That suffices because the root names it is
// compared with are plain ASCII.
char16_t FoldCase(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool StartsWithIgnoringCase(const std::u16string& text, const std::u16string& prefix)
{
    // Keeps the loop below from indexing past the end of a shorter text.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (FoldCase(text[i]) != FoldCase(prefix[i]))
            return false;
    return true;
}

bool ProgramFiles64(std::string& folder)
{
    if (GetKnownFolderPath(KnownFolder::ProgramFilesX64, folder))
        return true;
    const std::optional<std::string> drive = Platform::EnvironmentValue("SystemDrive");
    if (!drive || drive->empty())
        return false;
    folder = *drive + Platform::PreferredPathSeparator() + "Program Files";
    return true;
}

// Has the signature that ExpandAngleTokens expects of its callback; false leaves the token
// unreplaced. An unknown name is therefore no error, which lets product tokens survive for a later
// pass.
bool FolderForToken(const std::string& token, std::string& folder)
{
    if (token == "pf86")
        return GetKnownFolderPath(KnownFolder::ProgramFilesX86, folder);
    if (token == "pf64")
        return ProgramFiles64(folder);
    if (token == "data")
        return GetKnownFolderPath(KnownFolder::ProgramData, folder);
    if (token == "user")
        return GetKnownFolderPath(KnownFolder::Profile, folder);
    return false;
}
} // namespace

std::string ExpandPathPlaceholders(const std::string& text)
{
    return ExpandAngleTokens(text, FolderForToken);
}

bool ReadFileVersion(const fs::path& path, std::string& version)
{
    Platform::FixedFileInfo info;
    if (!Platform::ReadFixedFileInfo(path, info))
        return false;
    version = std::to_string((info.fileVersionMS >> 16) & 0xFF) + "." +
              std::to_string(info.fileVersionMS & 0xFF) + "." +
              std::to_string(info.fileVersionLS >> 16) + "." +
              std::to_string(info.fileVersionLS & 0xFFFF);
    return true;
}

std::optional<Platform::RegistryRoot> RegistryRootFor(const std::u16string& keyPath)
{
    if (StartsWithIgnoringCase(keyPath, u"HKEY_CURRENT_USER"))
        return Platform::RegistryRoot::CurrentUser;
    if (StartsWithIgnoringCase(keyPath, u"HKEY_LOCAL_MACHINE"))
        return Platform::RegistryRoot::LocalMachine;
    if (StartsWithIgnoringCase(keyPath, u"HKEY_CLASSES_ROOT"))
        return Platform::RegistryRoot::ClassesRoot;
    QUORVEL_LOG(LogCategories::External, LogError,
                "Reg Key is none of {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}\n"
                " The registrykey could not be resolved.");
    return std::nullopt;
}

std::optional<std::string> ReadRegistryString(Platform::RegistryRoot root,
                                              const std::u16string& subKey,
                                              const std::u16string& valueName,
                                              Platform::RegistryView view)
{
    const std::optional<Platform::RegistryKey> key = Platform::RegistryKey::Open(root, subKey, view);
    if (!key)
        return std::nullopt;
    const std::optional<Platform::RegistryValue> value = key->QueryValue(valueName);
    // Other value types, an expandable string among them, are refused rather than converted.
    if (!value || value->type != Platform::RegistryValueType::String)
        return std::nullopt;
    // Counts the terminating NUL: 2047 units need exactly 4096 bytes and pass, while 2048 need
    // 4098 and fail.
    if ((value->text.size() + 1) * sizeof(char16_t) > RegistryBufferBytes)
        return std::nullopt;
    return Platform::NarrowFromUtf16(value->text);
}

FileVersionFinder::FileVersionFinder(fs::path filePath) : filePath(std::move(filePath))
{
}

bool FileVersionFinder::FindVersion(std::string& version, bool& exists)
{
    // Set before the version is read, so a file without version information still reports as
    // present while the method returns false.
    exists = EntryExists(filePath);
    if (!exists || !ReadFileVersion(filePath, version))
        return false;
    QUORVEL_LOG(LogCategory, LogDebug,
                "FileVersion: Found version " << version << " for item " << filePath.string());
    return true;
}

bool JsonVersionFinder::FindVersion(std::string& version, bool& exists)
{
    exists = EntryExists(filePath);
    if (!exists)
        return false;
    try
    {
        boost::property_tree::ptree tree;
        ReadJsonFile(filePath, tree);
        // Throws when the member is missing, so that case ends in the same handler as a parse
        // failure: a warning, false, and exists still true.
        version = tree.get<std::string>("version");
    }
    catch (const boost::property_tree::ptree_error& error)
    {
        QUORVEL_LOG(LogCategory, LogWarning,
                    "Bad json syntax in file '" << filePath.string() << "': " << error.what());
        return false;
    }
    if (version.empty())
        return false;
    QUORVEL_LOG(LogCategory, LogDebug,
                "JsonVersion: Found version " << version << " for item " << filePath.string());
    return true;
}

// Splits the text at its last slash or backslash into key and value name:
// "HKEY_LOCAL_MACHINE\Software\App\Dir" gives the key "HKEY_LOCAL_MACHINE\Software\App" and the
// value "Dir". Without a separator both keep the whole text, as initialised.
RegKeyVersionFinder::RegKeyVersionFinder(const std::u16string& keyText, std::u16string fileName,
                                         std::u16string subFolder)
    : keyPath(keyText), valueName(keyText), fileName(std::move(fileName)),
      subFolder(std::move(subFolder))
{
    const size_t separator = keyText.find_last_of(u"/\\");
    if (separator == std::u16string::npos)
        return;
    keyPath = keyText.substr(0, separator);
    valueName = keyText.substr(separator + 1);
}

bool RegKeyVersionFinder::FindVersion(std::string& version, bool& exists)
{
    exists = false;
    const std::optional<Platform::RegistryRoot> root = RegistryRootFor(keyPath);
    if (!root)
        return false;
    // Only a backslash ends the root's name here: a key path written with
    // slashes keeps the root name in its sub-key and is not found.
    const size_t backslash = keyPath.find(u'\\');
    // Registry access takes the root separately, so its name is cut off:
    // "HKEY_LOCAL_MACHINE\Software\App" leaves "Software\App".
    const std::u16string subKey =
        backslash == std::u16string::npos ? keyPath : keyPath.substr(backslash + 1);
    // The 64-bit view is asked first, and the default view only if that gives no usable string, so
    // a value in both is taken from the 64-bit one.
    std::optional<std::string> folder =
        ReadRegistryString(*root, subKey, valueName, Platform::RegistryView::Registry64);
    if (!folder)
        folder = ReadRegistryString(*root, subKey, valueName, Platform::RegistryView::Default);
    if (!folder)
        return false;

    // The registry value supplies the folder. An empty subFolder, as from a rule with two texts,
    // adds no level between it and the file.
    const fs::path path = fs::path(*folder) / PathFromUtf16(subFolder) / PathFromUtf16(fileName);
    bool found = false;
    // Presence means the file itself: a registry value that points to a folder without the file
    // leaves exists false.
    if (EntryExists(path))
    {
        exists = true;
        found = ReadFileVersion(path, version);
    }
    if (found)
        QUORVEL_LOG(LogCategory, LogDebug,
                    "RegKeyVersion: Found version " << version << " for item "
                                                    << EightBitText(keyPath) << "/"
                                                    << EightBitText(valueName));
    return found;
}

// Null pointers are dropped here, so FindVersion can call each finder unchecked.
void VersionFinderSet::Add(std::unique_ptr<VersionFinder> finder)
{
    if (finder)
        finders.push_back(std::move(finder));
}

bool VersionFinderSet::FindVersion(std::string& version, bool& exists)
{
    exists = false;
    // Preset for the case that something is present but gives no version. The finders write to
    // this same string, so an answer replaces it.
    version = "unknown";
    for (const std::unique_ptr<VersionFinder>& finder : finders)
    {
        bool present = false;
        const bool answered = finder->FindVersion(version, present);
        // Gathered over the finders asked so far, so one whose target is missing does not undo an
        // earlier one that found its target.
        exists = exists || present;
        if (answered)
            return true;
    }
    // Also reached by a set without finders, which therefore answers "not_installed" rather than
    // "unknown".
    if (!exists)
        version = "not_installed";
    QUORVEL_LOG(LogCategory, LogDebug, "VersionFinderSet: Didn't find any version number.");
    return false;
}
} // namespace Quorvel::UpdateManager
