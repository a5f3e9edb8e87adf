#include "updatemanager/src/TrustedKeys.h"

#include "common/BuildSettings.h"

#include <boost/algorithm/string/split.hpp>

#include <optional>

namespace Quorvel::UpdateManager
{
namespace
{
std::optional<std::vector<std::string>>& Override()
{
    static std::optional<std::vector<std::string>> keys;
    return keys;
}
} // namespace

std::vector<std::string> TrustedPublicKeys()
{
    if (Override())
        return *Override();
    // The configure step has checked every key; the list is a CMake list.
    std::vector<std::string> keys;
    const std::string compiled = BuildSettings::PublicKeys;
    if (compiled.empty())
        return keys;
    boost::algorithm::split(keys, compiled, [](char c) { return c == ';'; });
    return keys;
}

void OverrideTrustedPublicKeys(const std::vector<std::string>& keys)
{
    Override() = keys;
}

void ClearTrustedPublicKeys()
{
    Override().reset();
}
} // namespace Quorvel::UpdateManager
