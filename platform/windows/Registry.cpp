/*
 * Opens keys of the Windows registry for reading and returns their text values as UTF-16. An
 * opened handle lives in a Location held by shared pointer, so it is closed when the last owner
 * goes. A missing value gives no result, while a value of another type gives a result without
 * text.
 */
#include "platform/Registry.h"

#include <vector>

#include <windows.h>

namespace Quorvel::Platform
{
// Sole owner of the handle; copying is barred because a second copy would close it twice.
struct RegistryKey::Location
{
    explicit Location(HKEY key) : key(key) {}
    ~Location() { RegCloseKey(key); }
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;

    HKEY key;
};

namespace
{
HKEY PredefinedKey(RegistryRoot root)
{
    switch (root)
    {
    case RegistryRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegistryRoot::ClassesRoot:
        break;
    }
    return HKEY_CLASSES_ROOT;
}

const wchar_t* Wide(const std::u16string& text)
{
    // wchar_t is 16 bits on Windows, so the units match. The pointer is good only while the text
    // lives unchanged.
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The buffer the value is read into; a longer value is not read.
constexpr DWORD ValueBufferBytes = 4096;
} // namespace

boost::filesystem::path RegistryStoreRoot()
{
    return boost::filesystem::path(); // the system's registry, no store of files
}

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, const std::u16string& subKey,
                                             RegistryView view)
{
    REGSAM access = KEY_READ;
    // Lets a 32-bit process reach the 64-bit keys instead of the redirected ones.
    if (view == RegistryView::Registry64)
        access |= KEY_WOW64_64KEY;
    HKEY key = nullptr;
    if (RegOpenKeyExW(PredefinedKey(root), Wide(subKey), 0, access, &key) != ERROR_SUCCESS ||
        key == nullptr)
        return std::nullopt;
    return RegistryKey(std::make_shared<const Location>(key));
}

std::optional<RegistryValue> RegistryKey::QueryValue(const std::u16string& name) const
{
    std::vector<BYTE> buffer(ValueBufferBytes);
    DWORD type = 0;
    DWORD size = ValueBufferBytes;
    // A value over 4096 bytes fails here with ERROR_MORE_DATA and is reported like a missing one.
    if (RegQueryValueExW(location->key, Wide(name), nullptr, &type, buffer.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    RegistryValue value;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return value;
    // Variables in an expandable string are left as stored, not expanded.
    value.type = type == REG_SZ ? RegistryValueType::String : RegistryValueType::ExpandString;
    // The data need not end in a NUL; the text ends at the first one.
    const auto* units = reinterpret_cast<const char16_t*>(buffer.data());
    // The size is in bytes; an odd last byte is dropped, so 7 bytes give 3 units.
    size_t count = size / sizeof(char16_t);
    for (size_t i = 0; i < count; ++i)
        if (units[i] == u'\0')
        {
            count = i;
            break;
        }
    value.text.assign(units, count);
    return value;
}
} // namespace Quorvel::Platform
