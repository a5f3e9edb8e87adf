#include "updatemanager/src/TrustedKeys.h"

#include "common/BuildSettings.h"

#include <boost/algorithm/string/split.hpp>

#include <array>
#include <optional>

namespace Quorvel::UpdateManager
{
namespace
{
constexpr size_t RoleCount = 3;

std::optional<std::vector<std::string>>& Override(KeyRole role)
{
    static std::array<std::optional<std::vector<std::string>>, RoleCount> keys;
    return keys[static_cast<size_t>(role)];
}

const char* CompiledList(KeyRole role)
{
    switch (role)
    {
    case KeyRole::Timestamp:
        return BuildSettings::TimestampKeys;
    case KeyRole::Root:
        return BuildSettings::RootKeys;
    case KeyRole::Release:
        break;
    }
    return BuildSettings::PublicKeys;
}
} // namespace

std::vector<std::string> TrustedKeys(KeyRole role)
{
    if (Override(role))
        return *Override(role);
    // The configure step has checked every key; the list is a CMake list.
    std::vector<std::string> keys;
    const std::string compiled = CompiledList(role);
    if (compiled.empty())
        return keys;
    boost::algorithm::split(keys, compiled, [](char c) { return c == ';'; });
    return keys;
}

std::vector<std::string> TrustedPublicKeys()
{
    return TrustedKeys(KeyRole::Release);
}

bool VerifiesReleases()
{
    return !TrustedKeys(KeyRole::Release).empty() || !TrustedKeys(KeyRole::Root).empty();
}

void OverrideTrustedKeys(KeyRole role, const std::vector<std::string>& keys)
{
    Override(role) = keys;
}

void OverrideTrustedPublicKeys(const std::vector<std::string>& keys)
{
    OverrideTrustedKeys(KeyRole::Release, keys);
}

void ClearTrustedPublicKeys()
{
    for (KeyRole role : {KeyRole::Release, KeyRole::Timestamp, KeyRole::Root})
        Override(role).reset();
}
} // namespace Quorvel::UpdateManager
