/*
 * Puts a test's values into the real Windows registry, below a key with a random name so that runs
 * don't collide. Set creates the key, notes which root it used and writes the value; the
 * destructor deletes the object's own key under each noted root. Cleanup reaches only that key, so
 * subKey should come from Key().
 */
#include "tests/updatemanager/support/ScratchRegistry.h"

#include <boost/filesystem/operations.hpp>

#include <set>
#include <stdexcept>

#include <windows.h>

namespace Quorvel::Testing
{
namespace
{
HKEY PredefinedKey(Platform::RegistryRoot root)
{
    switch (root)
    {
    case Platform::RegistryRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    case Platform::RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Platform::RegistryRoot::ClassesRoot:
        break;
    }
    return HKEY_CLASSES_ROOT;
}

// Widens char by char without decoding, which is correct for ASCII text only.
std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}
} // namespace

struct ScratchRegistry::State
{
    std::set<Platform::RegistryRoot> roots; // those with a key of the object's own
};

ScratchRegistry::ScratchRegistry()
    : own("SOFTWARE\\Quorvel Tests\\" +
          boost::filesystem::unique_path("%%%%-%%%%-%%%%").string()),
      state(std::make_unique<State>())
{
}

ScratchRegistry::~ScratchRegistry()
{
    // Deletes the key with its values and subkeys. The result is ignored, since a destructor
    // should not throw.
    for (Platform::RegistryRoot root : state->roots)
        RegDeleteTreeW(PredefinedKey(root), Wide(own).c_str());
}

std::string ScratchRegistry::Key(const std::string& below) const
{
    return below.empty() ? own : own + "\\" + below;
}

void ScratchRegistry::Set(Platform::RegistryRoot root, const std::string& subKey,
                          const std::u16string& name, Platform::RegistryValueType type,
                          const std::u16string& text)
{
    HKEY key = nullptr;
    // Opens the key if it exists, and otherwise creates it together with missing parents.
    if (RegCreateKeyExW(PredefinedKey(root), Wide(subKey).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot make registry key " + subKey);
    // Noted before the value is written, so the key is still deleted if that write fails.
    state->roots.insert(root);
    // wchar_t is 16 bits wide on Windows, so the UTF-16 text can be passed on unconverted.
    const auto* valueName = reinterpret_cast<const wchar_t*>(name.c_str());
    LONG result;
    if (type == Platform::RegistryValueType::Other)
    {
        const DWORD number = 0;
        result = RegSetValueExW(key, valueName, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    else
    {
        // The size is in bytes and includes the terminating null: "ab" takes (2 + 1) * 2 = 6.
        result = RegSetValueExW(key, valueName, 0,
                                type == Platform::RegistryValueType::String ? REG_SZ : REG_EXPAND_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
    // Closed before the result is tested, so the throw below leaks no handle.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        throw std::runtime_error("cannot set a value of registry key " + subKey);
}
} // namespace Quorvel::Testing
