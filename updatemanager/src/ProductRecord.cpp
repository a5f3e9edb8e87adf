#include "ProductRecord.h"

#include "common/CLog.h"

namespace Quorvel::UpdateManager
{
void LogProductData(const ProductRecord& record)
{
    const ProductDescription& description = record.description;
    QUORVEL_LOG("update_manager", LogDebug,
                "Data for " << description.name << ":"
                            << "\n  URL:            " << description.url
                            << "\n  SKU:            " << description.sku
                            << "\n  Type:           " << description.type
                            << "\n  Local version:  " << description.localVersion
                            << "\n  Latest Version: " << description.latestVersion
                            << "\n  Installer File: " << record.installer.installerPath.string()
                            << "\n  Status:         " << ProductStatusName(record.installer.status));
}
} // namespace Quorvel::UpdateManager
