/*
 * Stands in for the Windows registry with a folder tree: each key is a folder, and its values are
 * members of a values.json inside it. Opening a key finds the store, then walks from the root's
 * folder down one path part at a time, matching names without regard to ASCII case. The opened key
 * keeps only the folder it reached; each query reads and parses values.json again, so changes to
 * the file show without reopening. Failures along the way all end as an empty optional.
 */
#include "platform/Registry.h"

#include "platform/JsonReader.h"
#include "platform/KnownFolders.h"
#include "platform/TextConversion.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace Quorvel::Platform
{
struct RegistryKey::Location
{
    boost::filesystem::path folder;
};

namespace
{
namespace fs = boost::filesystem;
using boost::property_tree::ptree;

// values.json is two levels deep; a file nested far deeper is refused
// before the reader's recursion can exhaust the stack.
constexpr int MaximumValuesNesting = 64;

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

const char16_t* RootFolderName(RegistryRoot root)
{
    switch (root)
    {
    case RegistryRoot::CurrentUser:
        return u"HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine:
        return u"HKEY_LOCAL_MACHINE";
    case RegistryRoot::ClassesRoot:
        return u"HKEY_CLASSES_ROOT";
    }
    return u"";
}

// Folds ASCII letters only, so names that differ in the case of an accented letter stay different.
char16_t FoldCase(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

// The sub-folder of `folder` named `name`: the exact name first, else the
// smallest name equal to it without regard to case (so the choice does not
// depend on the order in which the folder lists its entries). Listing the
// folder rather than building a path keeps "..", "." and names holding '/'
// from ever leaving the store.
std::optional<fs::path> FindSubFolder(const fs::path& folder, const std::u16string& name)
{
    boost::system::error_code error;
    // A folder that cannot be listed sets `error`, which skips the loop and gives no match.
    fs::directory_iterator entry(folder, error);
    std::optional<fs::path> best;
    for (; !error && entry != fs::directory_iterator(); entry.increment(error))
    {
        std::u16string entryName;
        if (!Utf8ToUtf16(entry->path().filename().string(), entryName) ||
            !SameNameIgnoringCase(entryName, name))
            continue;
        // An error of its own: one entry whose status cannot be read is skipped without ending the
        // listing.
        boost::system::error_code statusError;
        if (!fs::is_directory(entry->status(statusError)))
            continue;
        if (entryName == name)
            return entry->path();
        // Looking for "run" among "Run" and "RUN" picks "RUN", since 'U' sorts before 'u'.
        if (!best || entry->path().filename() < best->filename())
            best = entry->path();
    }
    return best;
}

// "A\B" gives "A" and "B". The empty path gives no parts and so means the root itself, while a
// leading, doubled or trailing backslash gives an empty part, which Open refuses.
std::vector<std::u16string> SplitKeyPath(const std::u16string& subKey)
{
    std::vector<std::u16string> parts;
    if (subKey.empty())
        return parts;
    size_t start = 0;
    for (;;)
    {
        const size_t separator = subKey.find(u'\\', start);
        // For the last part the length is huge, and substr cuts it at the end of the text.
        parts.push_back(subKey.substr(start, separator - start));
        if (separator == std::u16string::npos)
            return parts;
        start = separator + 1;
    }
}

std::optional<ptree> ReadValuesFile(const fs::path& folder)
{
    const fs::path file = folder / "values.json";
    boost::system::error_code error;
    // Turns away a missing file, and also a FIFO, which could block the open below.
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream stream(file.string(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    // A failed open sets failbit without eofbit and ends here, rather than being parsed as empty
    // text.
    if (!stream.good() && !stream.eof())
        return std::nullopt;
    try
    {
        ptree values;
        ParseJsonText(text, file.string(), MaximumValuesNesting, values);
        // Returned by value: pointers found in the tree last only as long as the caller's copy.
        return values;
    }
    catch (const boost::property_tree::ptree_error&)
    {
        return std::nullopt;
    }
}

const ptree* FindChild(const ptree& tree, const std::string& name)
{
    const auto found = tree.find(name);
    return found == tree.not_found() ? nullptr : &found->second;
}

// The member named `name`: the exact name first, else the first equal to it
// without regard to case.
const ptree* FindValueEntry(const ptree& values, const std::u16string& name)
{
    const ptree* firstIgnoringCase = nullptr;
    for (const auto& member : values)
    {
        std::u16string memberName;
        if (!Utf8ToUtf16(member.first, memberName))
            continue;
        if (memberName == name)
            return &member.second;
        // Only remembered, because an exact match may still follow.
        if (firstIgnoringCase == nullptr && SameNameIgnoringCase(memberName, name))
            firstIgnoringCase = &member.second;
    }
    return firstIgnoringCase;
}

// The comparison is exact, so "reg_sz" counts as Other.
RegistryValueType TypeFromName(const std::string& name)
{
    if (name == "REG_SZ")
        return RegistryValueType::String;
    if (name == "REG_EXPAND_SZ")
        return RegistryValueType::ExpandString;
    return RegistryValueType::Other;
}

std::optional<RegistryValue> ValueFromEntry(const ptree& entry)
{
    const ptree* type = FindChild(entry, "type");
    // For a ptree, empty() means "no children", so a type that holds members of its own is
    // refused.
    if (type == nullptr || !type->empty())
        return std::nullopt;
    RegistryValue value;
    value.type = TypeFromName(type->data());
    // Other types are reported by type alone; their data is not looked at, so it may be missing or
    // of any shape.
    if (value.type == RegistryValueType::Other)
        return value;
    const ptree* data = FindChild(entry, "data");
    if (data == nullptr || !data->empty() || !Utf8ToUtf16(data->data(), value.text))
        return std::nullopt;
    return value;
}
} // namespace

// The configured folder is used as it stands. Otherwise, with XDG_CONFIG_HOME unset and home
// "/home/u", the store is /home/u/.config/Quorvel/registry. An empty path means that no home
// folder was found.
fs::path RegistryStoreRoot()
{
    const std::string configured = EnvironmentValue("QUORVEL_REGISTRY_ROOT");
    if (!configured.empty())
        return configured;
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (config.empty())
    {
        std::string home;
        if (!LookupKnownFolder(KnownFolder::Profile, home))
            return fs::path();
        config = home + "/.config";
    }
    return fs::path(config) / "Quorvel" / "registry";
}

// The view is ignored, so every view sees the same keys.
std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, const std::u16string& subKey,
                                             RegistryView)
{
    const fs::path store = RegistryStoreRoot();
    if (store.empty())
        return std::nullopt;
    std::optional<fs::path> folder = FindSubFolder(store, RootFolderName(root));
    for (const std::u16string& part : SplitKeyPath(subKey))
    {
        // `folder` is tested before each step, since the previous step may have found nothing; the
        // test after the loop covers the last one.
        if (!folder || part.empty())
            return std::nullopt;
        folder = FindSubFolder(*folder, part);
    }
    if (!folder)
        return std::nullopt;
    return RegistryKey(std::make_shared<const Location>(Location{*folder}));
}

// A missing file, broken JSON, an unknown name and a malformed entry all give the same empty
// result, so a caller cannot tell them apart.
std::optional<RegistryValue> RegistryKey::QueryValue(const std::u16string& name) const
{
    const std::optional<ptree> values = ReadValuesFile(location->folder);
    if (!values)
        return std::nullopt;
    // `entry` points into `values`, which must stay alive until ValueFromEntry has copied the
    // text.
    const ptree* entry = FindValueEntry(*values, name);
    if (entry == nullptr)
        return std::nullopt;
    return ValueFromEntry(*entry);
}
} // namespace Quorvel::Platform
