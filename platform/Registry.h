#pragma once

#include <boost/filesystem/path.hpp>

#include <memory>
#include <optional>
#include <string>

namespace Quorvel::Platform
{
enum class RegistryRoot
{
    CurrentUser,
    LocalMachine,
    ClassesRoot,
};

// The 64-bit view and the default view are the same tree in this build.
enum class RegistryView
{
    Default,
    Registry64,
};

enum class RegistryValueType
{
    String,       // REG_SZ
    ExpandString, // REG_EXPAND_SZ
    Other,        // REG_DWORD, REG_BINARY, REG_MULTI_SZ, ... or unknown
};

struct RegistryValue
{
    RegistryValueType type = RegistryValueType::Other;
    std::u16string text; // the data of the two string types, without a NUL
};

// The folder of the file-backed store: $QUORVEL_REGISTRY_ROOT, else
// $XDG_CONFIG_HOME/Quorvel/registry, else ~/.config/Quorvel/registry. Empty
// when none can be resolved. Read anew on every call.
boost::filesystem::path RegistryStoreRoot();

// An open key of the file-backed store, read only. The store holds one folder
// per root key (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT), a
// sub-folder per key, and each key's values in its values.json:
// {"Name": {"type": "REG_SZ", "data": "text"}}. Key and value names compare
// without regard to ASCII case. The store's files are untrusted input: a
// damaged values.json gives no values. Any thread.
class RegistryKey
{
public:
    // Opens root\subKey ('\' separates keys; an empty sub-key is the root
    // itself). Empty when the key does not exist.
    static std::optional<RegistryKey> Open(RegistryRoot root, const std::u16string& subKey,
                                           RegistryView view);

    // A value of the key; the empty name is the key's default value. Empty
    // when the value is missing or cannot be read.
    std::optional<RegistryValue> QueryValue(const std::u16string& name) const;

private:
    // What the system's implementation needs to read the key (a folder of
    // the store, or an open key of the system's registry).
    struct Location;
    explicit RegistryKey(std::shared_ptr<const Location> location) : location(std::move(location)) {}

    std::shared_ptr<const Location> location;
};
} // namespace Quorvel::Platform
