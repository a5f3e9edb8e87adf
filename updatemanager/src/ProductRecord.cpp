#include "updatemanager/src/ProductRecord.h"

#include "updatemanager/src/HttpText.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/OutsideText.h"

namespace Quorvel::UpdateManager
{
void LogProductData(const ProductRecord& record)
{
    const ProductDescription& description = record.description;
    // The answer's texts are escaped; the installer path is not, as a name
    // with a control character names no file (and Windows paths stay readable).
    QUORVEL_LOG(LogCategories::UpdateManager, LogDebug,
                "Data for " << EscapeOutsideText(description.name) << ":"
                            << "\n  URL:            " << UrlForLog(description.url)
                            << "\n  SKU:            " << EscapeOutsideText(description.sku)
                            << "\n  Type:           " << EscapeOutsideText(description.type)
                            << "\n  Local version:  " << EscapeOutsideText(description.localVersion)
                            << "\n  Latest Version: " << EscapeOutsideText(description.latestVersion)
                            << "\n  Installer File: " << record.installer.installerPath.string()
                            << "\n  Status:         " << ProductStatusName(record.installer.status));
}
} // namespace Quorvel::UpdateManager
