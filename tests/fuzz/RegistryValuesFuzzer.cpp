/*
 * Feeds fuzz input to the file-backed registry store. Start-up creates one key folder and points
 * the store at it through an environment variable; each run then replaces that key's values file,
 * opens the key and queries a few names.
 */
#include "platform/Registry.h"

#include <boost/filesystem/operations.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = boost::filesystem;

const fs::path& StoreRoot()
{
    // The process id keeps fuzzers running side by side out of each other's store.
    static const fs::path root =
        fs::temp_directory_path() / ("quorvel-registry-fuzz-" + std::to_string(::getpid()));
    return root;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fs::create_directories(StoreRoot() / "HKEY_LOCAL_MACHINE" / "Key");
    ::setenv("QUORVEL_REGISTRY_ROOT", StoreRoot().c_str(), 1);
    // StoreRoot was first called above, so its static path is destroyed after this handler has
    // run.
    std::atexit([] {
        boost::system::error_code ignored;
        fs::remove_all(StoreRoot(), ignored);
    });
    return 0;
}

// Arbitrary bytes as a key's values.json, read through the store.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The inner block closes the stream, so the bytes are on disk before the key is opened.
        std::ofstream file((StoreRoot() / "HKEY_LOCAL_MACHINE" / "Key" / "values.json").string(),
                           std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    using namespace Quorvel::Platform;
    // The folder is "Key" but is opened as "key", so the lookup must ignore case. Since the folder
    // exists, Open has to succeed whatever the values file holds.
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, u"key", RegistryView::Default);
    if (!key)
        std::abort();
    for (const std::u16string& name : {std::u16string(u"InstallDir"), std::u16string(u""),
                                       std::u16string(u"v")})
        key->QueryValue(name);
    return 0;
}
