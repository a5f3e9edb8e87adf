// The Linux build's registry: a store of files under a folder the
// environment names. The Windows registry is tested in windows/.

#include "platform/Registry.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

// Each test builds its own store from folders and values.json files in a temporary folder, points
// the environment variable at it and reads it back through RegistryKey. A folder is a key, and its
// values.json holds the values of that key.
class RegistryStore : public ::testing::Test
{
protected:
    // Writes a key's values.json below the store root; `key` uses '/'.
    void WriteKey(const std::string& key, const std::string& valuesJson)
    {
        const boost::filesystem::path folder = store.Path() / key;
        boost::filesystem::create_directories(folder);
        // Empty text creates the folder alone: a key that exists but has no values.
        if (!valuesJson.empty())
            WriteFile((folder / "values.json").string(), valuesJson);
    }

    // Opens the key and then asks for the value. A missing key and a missing value both give
    // nothing, so tests that care which one failed call RegistryKey::Open themselves.
    std::optional<RegistryValue> Query(RegistryRoot root, const std::u16string& subKey,
                                       const std::u16string& name)
    {
        const std::optional<RegistryKey> key = RegistryKey::Open(root, subKey, RegistryView::Default);
        if (!key)
            return std::nullopt;
        return key->QueryValue(name);
    }

    // Must stay declared before `root`: members are initialised in declaration order, and `root`
    // takes its path from this one.
    TempDir store;
    ScopedEnvironment root{"QUORVEL_REGISTRY_ROOT", store.Path().string()};
};

const char* const InstallDir = R"({"InstallDir": {"type": "REG_SZ", "data": "/opt/Vendor/App"}})";

TEST_F(RegistryStore, ReadsAStringValueOfANestedKey)
{
    WriteKey("HKEY_LOCAL_MACHINE/SOFTWARE/Vendor/App", InstallDir);
    const auto value = Query(RegistryRoot::LocalMachine, u"SOFTWARE\\Vendor\\App", u"InstallDir");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, RegistryValueType::String);
    EXPECT_EQ(value->text, u"/opt/Vendor/App");
}

TEST_F(RegistryStore, ComparesKeyAndValueNamesWithoutRegardToCase)
{
    // The folder of the root key is written in lower case too, so that name is also matched
    // without regard to case.
    WriteKey("hkey_current_user/Software/VENDOR", InstallDir);
    const auto value = Query(RegistryRoot::CurrentUser, u"SOFTWARE\\vendor", u"installdir");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text, u"/opt/Vendor/App");
}

TEST_F(RegistryStore, PrefersTheExactNameOverOnesDifferingInCase)
{
    // Three sibling folders differ only in case, which needs a case-sensitive file system. Each
    // holds a different text, so the answer tells which folder was read.
    WriteKey("HKEY_CLASSES_ROOT/key", R"({"v": {"type": "REG_SZ", "data": "lower key"}})");
    WriteKey("HKEY_CLASSES_ROOT/Key", R"({"v": {"type": "REG_SZ", "data": "mixed key"}})");
    // Capitals sort before small letters in ASCII, so KEY < Key < key, and this folder is the one
    // that answers for the inexact kEY below. It also holds both v and V to test the same
    // preference among values.
    WriteKey("HKEY_CLASSES_ROOT/KEY", R"({"v": {"type": "REG_SZ", "data": "upper key"},
                                          "V": {"type": "REG_SZ", "data": "upper value"}})");
    EXPECT_EQ(Query(RegistryRoot::ClassesRoot, u"Key", u"v")->text, u"mixed key");
    EXPECT_EQ(Query(RegistryRoot::ClassesRoot, u"KEY", u"V")->text, u"upper value");
    // No exact folder: the smallest of the others, whatever the listing order.
    EXPECT_EQ(Query(RegistryRoot::ClassesRoot, u"kEY", u"v")->text, u"upper key");
}

TEST_F(RegistryStore, ReportsTheTypeOfOtherValues)
{
    // "Odd" has an unknown type and no data, yet it is still reported as a value; a string without
    // data, as in "NoData" further down, is not.
    WriteKey("HKEY_LOCAL_MACHINE/K", R"({"Path": {"type": "REG_EXPAND_SZ", "data": "%ProgramFiles%"},
                                         "Count": {"type": "REG_DWORD", "data": 5},
                                         "Odd": {"type": "REG_SOMETHING"}})");
    const auto expandable = Query(RegistryRoot::LocalMachine, u"K", u"Path");
    ASSERT_TRUE(expandable);
    EXPECT_EQ(expandable->type, RegistryValueType::ExpandString);
    // The reference to the variable comes back as written; reading does not expand it.
    EXPECT_EQ(expandable->text, u"%ProgramFiles%");
    EXPECT_EQ(Query(RegistryRoot::LocalMachine, u"K", u"Count")->type, RegistryValueType::Other);
    EXPECT_EQ(Query(RegistryRoot::LocalMachine, u"K", u"Odd")->type, RegistryValueType::Other);
}

TEST_F(RegistryStore, ConvertsTextBeyondAsciiToUtf16)
{
    WriteKey("HKEY_LOCAL_MACHINE/K", R"({"Name": {"type": "REG_SZ", "data": "Gr\u00fc\u00dfe \ud83d\ude00 ok"}})");
    EXPECT_EQ(Query(RegistryRoot::LocalMachine, u"K", u"Name")->text, u"Grüße \U0001F600 ok");
}

TEST_F(RegistryStore, TheDefaultValueHasTheEmptyName)
{
    WriteKey("HKEY_LOCAL_MACHINE/K", R"({"": {"type": "REG_SZ", "data": "default"}})");
    EXPECT_EQ(Query(RegistryRoot::LocalMachine, u"K", u"")->text, u"default");
}

TEST_F(RegistryStore, BothViewsShowTheSameTree)
{
    WriteKey("HKEY_LOCAL_MACHINE/SOFTWARE/App", InstallDir);
    for (RegistryView view : {RegistryView::Default, RegistryView::Registry64})
    {
        const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, u"SOFTWARE\\App", view);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->QueryValue(u"InstallDir")->text, u"/opt/Vendor/App");
    }
}

TEST_F(RegistryStore, AnEmptySubKeyIsTheRootKeyItself)
{
    // The values.json lies directly in the folder of the root key, with no key folder below it.
    WriteKey("HKEY_CURRENT_USER", InstallDir);
    EXPECT_EQ(Query(RegistryRoot::CurrentUser, u"", u"InstallDir")->text, u"/opt/Vendor/App");
}

TEST_F(RegistryStore, MissingOrUnreadableEntriesGiveNothing)
{
    WriteKey("HKEY_LOCAL_MACHINE/Good", InstallDir);
    WriteKey("HKEY_LOCAL_MACHINE/NoValues", "");
    // Both closing braces are missing, so the whole file is a syntax error, which must end as "no
    // value" and not as an exception.
    WriteKey("HKEY_LOCAL_MACHINE/Broken", R"({"InstallDir": {"type": "REG_SZ", "data": "x")");
    // Balanced brackets, so only the depth is wrong: the reader's nesting limit has to refuse it
    // before recursion uses up the stack.
    WriteKey("HKEY_LOCAL_MACHINE/Deep", std::string(100000, '[') + std::string(100000, ']'));
    WriteKey("HKEY_LOCAL_MACHINE/Shapes", R"({"NoType": {"data": "x"},
                                              "NoData": {"type": "REG_SZ"},
                                              "Text": "plain",
                                              "ObjectData": {"type": "REG_SZ", "data": {"a": "b"}},
                                              "TypeObject": {"type": {"a": "b"}, "data": "x"},
                                              "Overlong": {"type": "REG_SZ", "data": "\u00c0\u00af"}})");
    // Not a raw literal: the compiler turns \xc0\xaf into two bytes that are malformed UTF-8.
    // "Overlong" above spells the same numbers as JSON escapes, which are two valid characters.
    WriteKey("HKEY_LOCAL_MACHINE/BadUtf8", "{\"V\": {\"type\": \"REG_SZ\", \"data\": \"\xc0\xaf\"}}");
    WriteFile(store / "HKEY_LOCAL_MACHINE/Good/File", "not a key");
    // A folder takes the place of the values file, so the name exists but cannot be read as one.
    boost::filesystem::create_directories(store.Path() / "HKEY_LOCAL_MACHINE/ValuesFolder/values.json");

    struct Case
    {
        std::u16string key;
        std::u16string value;
    };
    // "Good" can be read, so its spellings with a leading, trailing or doubled backslash fail
    // because of the empty name part; such separators are not trimmed.
    const Case cases[] = {
        {u"Missing", u"InstallDir"},       {u"Good", u"Missing"},
        {u"Good\\File", u"InstallDir"},    {u"NoValues", u"InstallDir"},
        {u"Broken", u"InstallDir"},        {u"Deep", u"InstallDir"},
        {u"Shapes", u"NoType"},            {u"Shapes", u"NoData"},
        {u"Shapes", u"Text"},              {u"Shapes", u"ObjectData"},
        {u"Shapes", u"TypeObject"},        {u"BadUtf8", u"V"},
        {u"ValuesFolder", u"InstallDir"},  {u"Good\\\\", u"InstallDir"},
        {u"\\Good", u"InstallDir"},        {u"Good\\", u"InstallDir"},
    };
    for (const Case& test : cases)
    {
        // Copying unit by unit into narrow text loses nothing, as the names in the table are
        // ASCII.
        SCOPED_TRACE(std::string(test.key.begin(), test.key.end()) + " / " +
                     std::string(test.value.begin(), test.value.end()));
        EXPECT_FALSE(Query(RegistryRoot::LocalMachine, test.key, test.value));
    }
    // Escaped code points are characters, not bytes: this one is readable.
    EXPECT_EQ(Query(RegistryRoot::LocalMachine, u"Shapes", u"Overlong")->text, u"\u00c0\u00af");
}

TEST_F(RegistryStore, KeyNamesCannotLeaveTheStore)
{
    const TempDir outside;
    boost::filesystem::create_directories(outside.Path() / "Escape");
    // A real, readable key outside the store: if a name did lead there, Open would succeed and the
    // test would fail.
    WriteFile(outside / "Escape/values.json", InstallDir);
    // Needed so that "Inner\.." and ".\Inner" are refused for their dot parts and not because
    // Inner is missing.
    WriteKey("HKEY_LOCAL_MACHINE/Inner", InstallDir);
    // From the HKEY_LOCAL_MACHINE folder the first ".." leads to the store and the second to its
    // parent, where the other temporary folder lies if both were made in the same place.
    const std::string relative =
        "..\\..\\" + outside.Path().filename().string() + "\\Escape";
    const std::string outsideText = outside.Path().string();
    const std::u16string absolute(outsideText.begin(), outsideText.end());
    // "Inner/." hides its dot behind a slash, which separates folders on disk but not registry
    // keys, so splitting at backslashes alone does not reveal it.
    for (const std::u16string& subKey :
         {std::u16string(relative.begin(), relative.end()), std::u16string(u"."),
          std::u16string(u"Inner\\.."), std::u16string(u".\\Inner"), std::u16string(u"..\\HKEY_LOCAL_MACHINE"),
          std::u16string(u"Inner/."), absolute + u"\\Escape"})
    {
        SCOPED_TRACE(std::string(subKey.begin(), subKey.end()));
        EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, subKey, RegistryView::Default));
    }
}

TEST(RegistryStoreRoot, FollowsTheEnvironment)
{
    {
        // The store's own variable is used as it is, with nothing appended, even though a
        // configuration folder is set.
        ScopedEnvironment root("QUORVEL_REGISTRY_ROOT", std::string("/srv/registry"));
        ScopedEnvironment config("XDG_CONFIG_HOME", std::string("/cfg"));
        EXPECT_EQ(RegistryStoreRoot(), "/srv/registry");
    }
    {
        // An empty variable counts as unset, so the configuration folder is used, with
        // Quorvel/registry below it.
        ScopedEnvironment root("QUORVEL_REGISTRY_ROOT", std::string(""));
        ScopedEnvironment config("XDG_CONFIG_HOME", std::string("/cfg"));
        EXPECT_EQ(RegistryStoreRoot(), "/cfg/Quorvel/registry");
    }
    {
        // With both variables unset, .config below HOME takes the place of the configuration
        // folder.
        ScopedEnvironment root("QUORVEL_REGISTRY_ROOT", std::nullopt);
        ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnvironment home("HOME", std::string("/home/someone"));
        EXPECT_EQ(RegistryStoreRoot(), "/home/someone/.config/Quorvel/registry");
    }
}

TEST(RegistryStoreRoot, AMissingStoreHasNoKeys)
{
    ScopedEnvironment root("QUORVEL_REGISTRY_ROOT", std::string("/nonexistent/registry/root"));
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, u"", RegistryView::Default));
}
} // namespace
} // namespace Quorvel::Testing
