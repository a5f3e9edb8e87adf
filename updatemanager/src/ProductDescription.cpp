#include "updatemanager/src/ProductDescription.h"

#include "updatemanager/src/ReleaseNotesPage.h"
#include "updatemanager/release/Version.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Resources.h"

#include <boost/optional.hpp>

namespace Quorvel::UpdateManager
{
namespace
{
using boost::property_tree::ptree;

// An explicit true decides at once; a false or absent flag still leaves the version test. With
// first_64bit_only at 5.0, release 5.2 is 64-bit only and release 4.9 is not.
bool IsOnly64Bit(const ptree& properties, const std::string& version)
{
    const boost::optional<bool> only64Bit = properties.get_optional<bool>("64bit_only");
    if (only64Bit && *only64Bit)
        return true;
    const std::string first64BitVersion = properties.get<std::string>("first_64bit_only", "");
    return !first64BitVersion.empty() && ParseVersion(first64BitVersion) <= ParseVersion(version);
}

// Every read that can fail happens before the description changes, so a
// rejected entry leaves it as it was.
struct ResourceEntry
{
    std::string name;
    std::string url;
    std::string version;
    std::string productPage;
    std::string faqPage;
    std::string buyPage;
    std::string resourcesPage;
    std::string releaseNotes;
};

// Throws boost::property_tree::ptree_error for a missing required key.
ResourceEntry ReadEntry(const ptree& entry, const std::string& knownName)
{
    ResourceEntry read;
    // A name already known locally wins, and the entry then needs no name of its own.
    read.name = knownName.empty() ? entry.get<std::string>("name") : knownName;
    read.url = entry.get<std::string>("permalink");
    read.version = entry.get<std::string>("version");
    read.productPage = entry.get<std::string>("links.product_page.href", "");
    read.faqPage = entry.get<std::string>("links.faq_page.href", "");
    read.buyPage = entry.get<std::string>("links.buy.href", "");
    read.resourcesPage = entry.get<std::string>("links.product_resources.href", "");
    // resources_site_link is required only when the entry gives no product page; a missing one
    // then rejects the whole entry.
    if (read.productPage.empty())
        read.productPage = entry.get<std::string>("resources_site_link");
    read.releaseNotes = entry.get<std::string>("release_notes_html", "");
    return read;
}

// The local sku may equal either identifier, but product_sku must be present: its absence throws
// and is handled by the caller as a parse error.
bool IsThisProduct(const ptree& entry, const std::string& sku)
{
    const std::string productSku = entry.get<std::string>("product_sku");
    const std::string productId = entry.get<std::string>("product_id", "");
    return sku == productSku || sku == productId;
}
} // namespace

bool ProductDescription::AddResourceServerInfo(const ptree& entry)
{
    ResourceEntry read;
    try
    {
        if (!IsThisProduct(entry, sku))
            return false;
        read = ReadEntry(entry, name);
    }
    catch (const boost::property_tree::ptree_error& error)
    {
        QUORVEL_LOG(LogCategories::Description, LogError,
                    "Quorvel::UpdateManager::ProductDescription::AddResourceServerInfo"
                        << "Parse error: " << error.what());
        return false;
    }

    std::string notesUrl;
    if (!read.releaseNotes.empty())
        notesUrl = WriteReleaseNotesPage(Resources::Instance()->GetResourcesFolder(), type, sku,
                                         read.releaseNotes);

    platformMinVersion = entry.get<std::string>("platform_min_version", "");
    platformMaxVersion = entry.get<std::string>("platform_max_version", "");
    platformDisplayVersion = entry.get<std::string>("platform_display_version", "");
    only64Bit = IsOnly64Bit(properties, read.version);
    if (only64Bit && platformDisplayVersion.find("64") == std::string::npos)
        platformDisplayVersion += " 64 bit";
    size = entry.get_optional<int64_t>("size").value_or(0);
    checksum = entry.get<std::string>("checksum", "");
    sha256 = entry.get<std::string>("sha256", "");
    statement = entry.get<std::string>("statement", "");
    signature = entry.get<std::string>("signature", "");
    keysStatement = entry.get<std::string>("keys", "");
    keysSignature = entry.get<std::string>("keys_signature", "");

    name = read.name;
    url = read.url;
    latestVersion = read.version;
    productPageUrl = read.productPage;
    buyPageUrl = read.buyPage;
    resourcesPageUrl = read.resourcesPage;
    faqPageUrl = read.faqPage;
    releaseNotesUrl = notesUrl;
    return true;
}
} // namespace Quorvel::UpdateManager
