#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

// A key of the current user's registry made for one test and deleted after.
class ScratchKey
{
public:
    ScratchKey()
    {
        path = L"Software\\Quorvel Tests\\" + std::to_wstring(GetCurrentProcessId());
        // RegCreateKeyExW also creates the missing keys on the way, so one call makes the
        // process's key and Inner below it.
        RegCreateKeyExW(HKEY_CURRENT_USER, (path + L"\\Inner").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &inner, nullptr);
    }
    ~ScratchKey()
    {
        RegCloseKey(inner);
        // This removes the process's key with Inner and its values. The shared parent "Quorvel
        // Tests" stays, as another process may have its own key there.
        RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    }
    void SetString(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
    {
        // The size is in bytes and counts the terminating NUL: "abc" is stored as (3 + 1) * 2 = 8
        // bytes.
        RegSetValueExW(inner, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // The text's units as they are, without a terminating NUL.
    void SetUnterminated(const wchar_t* name, const std::wstring& text)
    {
        RegSetValueExW(inner, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
    void SetDword(const wchar_t* name, DWORD value)
    {
        RegSetValueExW(inner, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }
    std::u16string SubKey() const
    {
        const std::wstring inner = path + L"\\Inner";
        // A wchar_t is 16 bits on Windows, so copying unit by unit keeps the UTF-16 text as it is.
        return std::u16string(inner.begin(), inner.end());
    }

private:
    std::wstring path;
    HKEY inner = nullptr;
};

TEST(RegistryOnWindows, ReadsStringsAndTellsOtherTypesApart)
{
    ScratchKey scratch;
    scratch.SetString(L"InstallDir", L"C:\\Program Files\\Zoë");
    scratch.SetString(L"Expand", L"%ProgramFiles%\\X", REG_EXPAND_SZ);
    // An empty name stands for the key's default value.
    scratch.SetString(L"", L"default text");
    scratch.SetDword(L"Count", 7);
    // The key was created without naming a view, and both views must reach it.
    for (RegistryView view : {RegistryView::Default, RegistryView::Registry64})
    {
        const std::optional<RegistryKey> key =
            RegistryKey::Open(RegistryRoot::CurrentUser, scratch.SubKey(), view);
        ASSERT_TRUE(key);
        // Asked for in lower case, as registry value names are matched without regard to case.
        const std::optional<RegistryValue> dir = key->QueryValue(u"installdir");
        ASSERT_TRUE(dir);
        EXPECT_EQ(dir->type, RegistryValueType::String);
        EXPECT_EQ(dir->text, u"C:\\Program Files\\Zoë");
        ASSERT_TRUE(key->QueryValue(u"Expand"));
        EXPECT_EQ(key->QueryValue(u"Expand")->type, RegistryValueType::ExpandString);
        ASSERT_TRUE(key->QueryValue(u""));
        EXPECT_EQ(key->QueryValue(u"")->text, u"default text");
        ASSERT_TRUE(key->QueryValue(u"Count"));
        EXPECT_EQ(key->QueryValue(u"Count")->type, RegistryValueType::Other);
        EXPECT_FALSE(key->QueryValue(u"Missing"));
    }
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, scratch.SubKey() + u"\\Nope",
                                   RegistryView::Default));
}

// The value is read into a buffer of 4096 bytes: a longer one is no value.
TEST(RegistryOnWindows, AValueLongerThanTheBufferIsNotRead)
{
    ScratchKey scratch;
    // With its NUL this takes 2048 * 2 = 4096 bytes, exactly the buffer; one more character below
    // makes 4098.
    scratch.SetString(L"Fits", std::wstring(2047, L'a'));
    scratch.SetString(L"TooLong", std::wstring(2048, L'a'));
    const std::optional<RegistryKey> key =
        RegistryKey::Open(RegistryRoot::CurrentUser, scratch.SubKey(), RegistryView::Default);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->QueryValue(u"Fits"));
    EXPECT_EQ(key->QueryValue(u"Fits")->text.size(), 2047u);
    EXPECT_FALSE(key->QueryValue(u"TooLong"));
}

// Registry data need not end in a NUL, and may hold one: the text ends at
// the first NUL or at the data's end.
TEST(RegistryOnWindows, TextEndsAtTheFirstNulOrTheDataEnd)
{
    ScratchKey scratch;
    // The explicit length of 6 keeps the NUL and the b behind it, which a plain literal would
    // lose.
    scratch.SetString(L"Embedded", std::wstring(L"C:\\a\0b", 6));
    scratch.SetUnterminated(L"Unterminated", L"C:\\b");
    const std::optional<RegistryKey> key =
        RegistryKey::Open(RegistryRoot::CurrentUser, scratch.SubKey(), RegistryView::Default);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->QueryValue(u"Embedded"));
    EXPECT_EQ(key->QueryValue(u"Embedded")->text, u"C:\\a");
    ASSERT_TRUE(key->QueryValue(u"Unterminated"));
    EXPECT_EQ(key->QueryValue(u"Unterminated")->text, u"C:\\b");
}

TEST(RegistryOnWindows, AnEmptySubKeyOpensTheRootKeyItself)
{
    for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine})
        EXPECT_TRUE(RegistryKey::Open(root, u"", RegistryView::Default));
}
} // namespace
} // namespace Quorvel::Testing
