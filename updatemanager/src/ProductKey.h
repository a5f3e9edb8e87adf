#pragma once

#include <string>
#include <tuple>

namespace Quorvel::UpdateManager
{
// Resource types of resources requests.
inline const char* const SoftType = "soft";
inline const char* const FirmwareType = "firmware";
inline const char* const ManualType = "manual";

// Identifies a product: ordered by sku, then type, byte by byte.
struct ProductKey
{
    std::string sku;
    std::string type;

    bool operator<(const ProductKey& other) const
    {
        return std::tie(sku, type) < std::tie(other.sku, other.type);
    }
    bool operator==(const ProductKey& other) const
    {
        return sku == other.sku && type == other.type;
    }
    bool operator!=(const ProductKey& other) const { return !(*this == other); }
};
} // namespace Quorvel::UpdateManager
