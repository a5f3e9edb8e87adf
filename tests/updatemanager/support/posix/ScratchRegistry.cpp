/*
 * Keeps a test's registry values as JSON files in a temporary folder. Constructing the object
 * creates that folder and points QUORVEL_REGISTRY_ROOT at it. Set then maps a root and key path to
 * nested folders and writes the key's values.json there. Values set so far also stay in memory,
 * because each Set rewrites the whole file.
 */
#include "tests/updatemanager/support/ScratchRegistry.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

const char* RootFolder(Platform::RegistryRoot root)
{
    switch (root)
    {
    case Platform::RegistryRoot::CurrentUser:
        return "HKEY_CURRENT_USER";
    case Platform::RegistryRoot::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case Platform::RegistryRoot::ClassesRoot:
        break;
    }
    return "HKEY_CLASSES_ROOT";
}

// A JSON string with every unit outside printable ASCII escaped.
std::string JsonString(const std::u16string& text)
{
    std::string json = "\"";
    for (char16_t unit : text)
    {
        if (unit >= 0x20 && unit < 0x7f && unit != u'"' && unit != u'\\')
        {
            json += static_cast<char>(unit);
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
        json += escape;
    }
    return json + "\"";
}
} // namespace

struct ScratchRegistry::State
{
    // Declared before root, whose initializer reads its path. Destruction runs in reverse, so the
    // variable stops naming the folder before the folder's object goes.
    TempDir store;
    ScopedEnvironment root{"QUORVEL_REGISTRY_ROOT", store.Path().string()};
    // The members of each key's values.json, by the key's folder.
    std::map<fs::path, std::map<std::u16string, std::string>> members;
};

ScratchRegistry::ScratchRegistry()
    : own("SOFTWARE\\Quorvel Tests\\" + fs::unique_path("%%%%-%%%%-%%%%").string()),
      state(std::make_unique<State>())
{
}

ScratchRegistry::~ScratchRegistry() = default;

std::string ScratchRegistry::Key(const std::string& below) const
{
    return below.empty() ? own : own + "\\" + below;
}

void ScratchRegistry::Set(Platform::RegistryRoot root, const std::string& subKey,
                          const std::u16string& name, Platform::RegistryValueType type,
                          const std::u16string& text)
{
    fs::path folder = state->store.Path() / RootFolder(root);
    for (size_t start = 0; start < subKey.size();)
    {
        // Without a further '\' find gives npos, which min cuts to the text's length: "A\B" yields
        // "A", then "B", and start = 4 ends the loop.
        const size_t end = std::min(subKey.find('\\', start), subKey.size());
        folder /= subKey.substr(start, end - start);
        start = end + 1;
    }
    fs::create_directories(folder);
    std::string member;
    if (type == Platform::RegistryValueType::Other)
        member = "{\"type\": \"REG_DWORD\", \"data\": 0}";
    else
        member = std::string("{\"type\": \"") +
                 (type == Platform::RegistryValueType::String ? "REG_SZ" : "REG_EXPAND_SZ") +
                 "\", \"data\": " + JsonString(text) + "}";
    // Earlier values of the key are kept here; setting the same name again replaces its entry.
    std::map<std::u16string, std::string>& values = state->members[folder];
    values[name] = member;
    std::string json = "{";
    for (const auto& [valueName, value] : values)
        json += (json.size() > 1 ? ", " : "") + JsonString(valueName) + ": " + value;
    WriteFile((folder / "values.json").string(), json + "}");
}
} // namespace Quorvel::Testing
