#include "updatemanager/release/Rollout.h"

#include <boost/property_tree/ptree.hpp>

#include <openssl/sha.h>

#include <cstdint>

namespace Quorvel::UpdateManager
{
std::optional<int> ParseRolloutShare(const std::string& text)
{
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int share = std::stoi(text);
    if (share > FullRollout)
        return std::nullopt;
    return share;
}

bool IsInstallationId(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

int ReadRolloutShare(const boost::property_tree::ptree& entry)
{
    const auto text = entry.get_optional<std::string>(RolloutKey);
    if (!text)
        return FullRollout;
    return ParseRolloutShare(*text).value_or(0);
}

bool IsRolloutHalted(const boost::property_tree::ptree& entry)
{
    return entry.get<std::string>(RolloutHaltedKey, "") == "true";
}

double RolloutPosition(const std::string& installationId, const std::string& sku,
                       const std::string& version)
{
    // Line feeds keep "ab"+"c" apart from "a"+"bc"; none of the parts has one.
    const std::string text = installationId + "\n" + sku + "\n" + version;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    uint64_t value = 0;
    for (int i = 0; i < 7; ++i)
        value = (value << 8) | digest[i];
    // 53 bits, which a double holds exactly.
    value >>= 3;
    return static_cast<double>(value) / static_cast<double>(uint64_t(1) << 53) * 100.0;
}

bool IsInRollout(const std::string& installationId, const std::string& sku,
                 const std::string& version, int share)
{
    if (share >= FullRollout)
        return true;
    if (installationId.empty() || share <= 0)
        return false;
    return RolloutPosition(installationId, sku, version) < share;
}
} // namespace Quorvel::UpdateManager
