#include "updatemanager/src/ProductRecord.h"

#include "updatemanager/src/HttpText.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

namespace Quorvel::UpdateManager
{
void LogProductData(const ProductRecord& record)
{
    const ProductDescription& description = record.description;
    QUORVEL_LOG(LogCategories::UpdateManager, LogDebug,
                "Data for " << description.name << ":"
                            << "\n  URL:            " << UrlForLog(description.url)
                            << "\n  SKU:            " << description.sku
                            << "\n  Type:           " << description.type
                            << "\n  Local version:  " << description.localVersion
                            << "\n  Latest Version: " << description.latestVersion
                            << "\n  Installer File: " << record.installer.installerPath.string()
                            << "\n  Status:         " << ProductStatusName(record.installer.status));
}
} // namespace Quorvel::UpdateManager
