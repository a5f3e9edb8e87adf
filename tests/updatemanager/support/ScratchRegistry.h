#pragma once

#include "platform/Registry.h"

#include <memory>
#include <string>

namespace Quorvel::Testing
{
// Registry values of one test, read back through the platform's registry.
// On Linux they go into a store of files in a fresh folder, which
// QUORVEL_REGISTRY_ROOT names while the object lives (so one object at a
// time); on Windows into the system's registry, below a key of the object's
// own that is deleted with it. Test threads only.
class ScratchRegistry
{
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // A key below the object's own, as a path below a root key with '\'
    // between the names: "SOFTWARE\Quorvel Tests\<unique>\" + below.
    std::string Key(const std::string& below) const;

    // Sets a value of root\subKey, making the key when it is missing: the
    // text for the two string types, a number for any other type.
    void Set(Platform::RegistryRoot root, const std::string& subKey, const std::u16string& name,
             Platform::RegistryValueType type, const std::u16string& text);

private:
    struct State;
    std::string own;
    std::unique_ptr<State> state;
};
} // namespace Quorvel::Testing
