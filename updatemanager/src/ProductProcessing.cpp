#include "updatemanager/src/UpdateManager.h"

#include "updatemanager/src/AnswerTimestamp.h"
#include "updatemanager/src/DownloadFileName.h"
#include "updatemanager/src/DownloadFolder.h"
#include "updatemanager/src/HttpText.h"
#include "updatemanager/src/ResourcesRequest.h"
#include "updatemanager/src/TrustedKeys.h"
#include "updatemanager/release/Version.h"

#include "common/CLog.h"
#include "common/CTiming.h"
#include "common/LogCategories.h"
#include "common/OutsideText.h"
#include "platform/SystemInfo.h"

#include <Poco/Exception.h>

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <iterator>
#include <optional>
#include <tuple>

namespace Quorvel::UpdateManager
{
namespace
{
const char* const Category = LogCategories::UpdateManager;

using Platform::OsVersion;

// While a download or an installation is under way the installer keeps the
// URL and file it works on.
bool KeepsItsTarget(ProductStatus status)
{
    return HasInstallJob(status) || status == ProductStatus::DownloadInProgress ||
           status == ProductStatus::DownloadPaused || status == ProductStatus::DownloadInterrupted;
}

// Gives the uninstaller at the stored index, or the first one when the index is out of range.
// uninstallerFound is not consulted, so the path returned need not exist; an empty list gives an
// empty path.
boost::filesystem::path ChooseUninstaller(const ProductDefinition& definition)
{
    const std::vector<std::string>& uninstallers = definition.uninstallers;
    if (uninstallers.empty())
        return {};
    const int32_t index = definition.uninstallerIndex;
    if (index >= 0 && static_cast<size_t>(index) < uninstallers.size())
        return uninstallers[static_cast<size_t>(index)];
    return uninstallers[0];
}

// A platform version part read as an unsigned 32-bit decimal number from its
// leading digits, as the system's conversion does, then cut to 16 bits. A part
// that does not start with a digit, or whose number does not fit, gives none.
std::optional<uint32_t> ReadVersionPart(const std::string& part)
{
    if (part.empty() || part[0] < '0' || part[0] > '9')
        return std::nullopt;
    uint64_t number = 0;
    for (size_t i = 0; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
    {
        // Testing after every digit keeps the 64-bit sum from overflowing, however long the part
        // is. "4294967296" gives none, "65537" is cut to 1, and "12abc" reads as 12.
        number = number * 10 + static_cast<uint64_t>(part[i] - '0');
        if (number > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<uint32_t>(number & 0xFFFFu);
}

// Major, minor and service pack of a limit; absent parts take `absent`.
std::optional<OsVersion> ReadPlatformLimit(const std::string& text, uint32_t absent)
{
    // Parts after the third are ignored, while one unreadable part among the first three rejects
    // the whole limit. For parts 6 and 1, an absent value of 0 gives 6.1.0 and one of 65535 gives
    // 6.1.65535.
    const std::vector<std::string> parts = SplitVersionParts(text);
    uint32_t values[3] = {absent, absent, absent};
    for (size_t i = 0; i < 3 && i < parts.size(); ++i)
    {
        const std::optional<uint32_t> value = ReadVersionPart(parts[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    OsVersion limit;
    limit.major = values[0];
    limit.minor = values[1];
    limit.servicePack = values[2];
    return limit;
}

// The system's "version >= limit" answer; a failed query answers no.
bool SystemVersionAtLeast(const OsVersion& limit)
{
    const std::optional<OsVersion> running = Platform::RunningOsVersion();
    if (!running)
        return false;
    // Compared in order: the minor version matters only when the majors are equal, the service
    // pack only when both are.
    return std::tie(running->major, running->minor, running->servicePack) >=
           std::tie(limit.major, limit.minor, limit.servicePack);
}
} // namespace

// Fetches and refreshes a single product. The local update runs whatever the fetch returned, so
// the installer is set up even when the server could not be reached.
ResourcesOutcome UpdateManager::ProcessProduct(const ProductDefinition& definition)
{
    const ResourcesOutcome answer = ProcessProductInfo({definition});
    const auto found = products.find(ProductKey{definition.sku, definition.type});
    // A range of one entry, since UpdateLocalData takes a half-open range.
    if (found != products.end())
        UpdateLocalData(found, std::next(found));
    return answer;
}

ResourcesOutcome UpdateManager::ProcessProductInfo(const std::vector<ProductDefinition>& definitions)
{
    CTiming timing("ProcessProductInfo", LogNotice, true);
    QUORVEL_LOG(Category, LogInfo, " Getting descriptions for all products");

    std::map<std::string, std::vector<std::string>> groups;
    for (const ProductDefinition& definition : definitions)
    {
        // Creates the record on first sight; a known product keeps its installer.
        ProductRecord& record = products[ProductKey{definition.sku, definition.type}];
        // Assigns only the locally known half. The server's half, such as latestVersion and url,
        // keeps its earlier values until a new entry is accepted.
        static_cast<ProductDefinition&>(record.description) = definition;
        // Products that opt out are still stored, just not asked about. With no groups left, the
        // fetch returns Received without a request.
        if (definition.getResources)
            groups[definition.type].push_back(definition.sku);
    }
    return FetchProductDescriptions(groups);
}

ResourcesOutcome UpdateManager::FetchProductDescriptions(
    const std::map<std::string, std::vector<std::string>>& groups)
{
    ResourcesOutcome worst = ResourcesOutcome::Received;
    HttpTransfer transfer;
    lastRequestFailure.clear();
    for (const auto& [type, skus] : groups)
    {
        const std::string url = BuildResourcesUrl(server, type, skus, platform, "latest");
        boost::property_tree::ptree answer;
        bool received = false;
        try
        {
            received = transfer.GetJson(url, answer, requestFields);
        }
        catch (const Poco::Exception& error)
        {
            // The server setting cannot form a URL; every group would fail alike.
            // The parser's message may quote a password, so only its kind is logged.
            QUORVEL_LOG(Category, LogError,
                        " Bad resources server URL " << UrlForLog(url) << ": "
                                                     << error.name());
            lastRequestFailure = "bad URL " + UrlForLog(url);
            return ResourcesOutcome::Unreachable;
        }
        // An entry of the product that cannot be read is no release of it:
        // the answer is as unusable as one that is not JSON.
        if (received && !AddResources(answer, type, boost::algorithm::istarts_with(url, "https://")))
            worst = ResourcesOutcome::Unusable;
        if (received)
            continue;
        if (transfer.Result() == TransferResult::ConnectionFailed)
        {
            QUORVEL_LOG(Category, LogError, " Could not connect to resources server.");
            lastRequestFailure = transfer.FailureCause();
            return ResourcesOutcome::Unreachable;
        }
        QUORVEL_LOG(Category, LogError,
                    " Could not get product information for "
                        << JoinStrings(skus, ";")
                        << ": invalid response (no response or invalid json format");
        const ResourcesOutcome failed = transfer.Status() == 404 ? ResourcesOutcome::NotFound
                                                                    : ResourcesOutcome::Unusable;
        if (static_cast<int>(failed) > static_cast<int>(worst))
        {
            worst = failed;
            lastRequestFailure = transfer.FailureCause();
        }
    }
    return worst;
}

bool UpdateManager::AddResources(const boost::property_tree::ptree& answer, const std::string& type,
                                 bool overHttps)
{
    const auto resources = answer.get_child_optional("resources");
    if (!resources)
        return true;
    bool allRead = true;
    for (const auto& member : *resources)
    {
        const boost::property_tree::ptree& entry = member.second;
        const std::string sku = entry.get<std::string>("product_sku", "");
        const std::string productId = entry.get<std::string>("product_id", "");
        if (sku.empty() && productId.empty())
            continue;
        auto found = products.find(ProductKey{productId, type});
        if (found == products.end())
            found = products.find(ProductKey{sku, type});
        if (found == products.end())
        {
            QUORVEL_LOG(Category, LogError,
                        "Server gave an unknown sku/product_id: "
                            << "\n[LOG] ## " << "sku" << " = " << EscapeOutsideText(sku)
                            << "\n[LOG] ## " << "product_id" << " = "
                            << EscapeOutsideText(productId));
            continue;
        }
        // A stale or untimestamped entry is no answer at all: neither its
        // release nor "up to date" may come of it.
        const std::string stale = TimestampRefusal(entry);
        if (!stale.empty())
        {
            QUORVEL_LOG(Category, LogError, "No usable answer: " << stale);
            allRead = false;
            continue;
        }
        ProductDescription& description = found->second.description;
        if (description.AddResourceServerInfo(entry))
        {
            description.answerOverHttps = overHttps;
            ApplyRollout(entry, description);
            continue;
        }
        QUORVEL_LOG(Category, LogWarning,
                    " Could not get product information for " << description.sku
                                                               << ": invalid description data");
        allRead = false;
    }
    return allRead;
}

std::string UpdateManager::TimestampRefusal(const boost::property_tree::ptree& entry) const
{
    const AnswerKeys added =
        KeysOf(entry.get<std::string>("keys", ""), entry.get<std::string>("keys_signature", ""));
    if (!added.problem.empty())
        QUORVEL_LOG(Category, LogWarning,
                    "For " << entry.get<std::string>("product_sku", "") << ", " << added.problem);
    std::vector<std::string> keys = TrustedKeys(KeyRole::Timestamp);
    keys.insert(keys.end(), added.timestampKeys.begin(), added.timestampKeys.end());
    return keys.empty() ? "" : TimestampProblem(entry, keys, UtcNow());
}

void UpdateManager::UpdateLocalData(ProductTable::iterator first, ProductTable::iterator last)
{
    for (auto entry = first; entry != last; ++entry)
    {
        const ProductKey& key = entry->first;
        const ProductDescription& description = entry->second.description;
        Installer& installer = entry->second.installer;
        const boost::filesystem::path path = DownloadPathFor(key.sku, description.url);
        if (installer.initialized)
        {
            installer.heldBack = description.heldBack;
        const bool moved = description.url != installer.url || path != installer.installerPath;
            if (moved && !KeepsItsTarget(installer.status))
            {
                installer.url = description.url;
                installer.installerPath = path;
            }
            installer.RefreshStatus(description.localVersion, description.latestVersion);
        }
        else
        {
            installer.heldBack = description.heldBack;
            installer.Setup(description.url, path, ChooseUninstaller(description),
                            ProductStatus::Unknown, description.localVersion,
                            description.latestVersion, key);
            RaiseProductChanged(key);
        }
        if (installer.status == ProductStatus::UpdateNeeded && !IsPlatformSupported(description))
            installer.status = ProductStatus::UnsupportedPlatform;
    }
    LogLocalData();
    EventSource<ProductListChangedEvent>::Raise(ProductListChangedEvent{});
}

void UpdateManager::LogLocalData()
{
    QUORVEL_LOG(Category, LogDebug, "  Local computed data:");
    for (const auto& entry : products)
        LogProductData(entry.second);
}

// Applies the 64-bit, minimum and maximum conditions in turn; an empty limit sets no condition,
// and a limit that cannot be read counts as unsupported.
bool UpdateManager::IsPlatformSupported(const ProductDescription& description) const
{
    if (description.only64Bit)
    {
        const std::optional<bool> is64Bit = Platform::Is64BitOperatingSystem();
        // An unknown system width is treated like a 32-bit system.
        if (!is64Bit || !*is64Bit)
            return false;
    }
    if (!description.platformMinVersion.empty())
    {
        // Absent parts become 0, the lowest value, so a minimum of 6.1 admits 6.1 with any service
        // pack.
        const std::optional<OsVersion> minimum = ReadPlatformLimit(description.platformMinVersion, 0);
        if (!minimum || !SystemVersionAtLeast(*minimum))
            return false;
    }
    if (!description.platformMaxVersion.empty())
    {
        std::optional<OsVersion> maximum = ReadPlatformLimit(description.platformMaxVersion, 65535);
        if (!maximum)
            return false;
        // One above the highest admitted service pack; an absent part admits all.
        if (SplitVersionParts(description.platformMaxVersion).size() >= 3)
            maximum->servicePack += 1;
        // The limit is exclusive by now. A maximum of 6.1.1 has become 6.1.2, so 6.1.1 passes and
        // 6.1.2 does not; a maximum of 6.1 is 6.1.65535, so 6.1.3 passes.
        if (SystemVersionAtLeast(*maximum))
            return false;
    }
    return true;
}

boost::filesystem::path UpdateManager::DownloadFolderFor(const std::string& sku) const
{
    return ProductDownloadFolder(downloadFolder, sku);
}

boost::filesystem::path UpdateManager::DownloadPathFor(const std::string& sku,
                                                       const std::string& url) const
{
    const std::string name = DownloadFileNameFromUrl(url);
    const boost::filesystem::path folder = DownloadFolderFor(sku);
    if (name.empty() || folder.empty())
        return {};
    return folder / name;
}

// Fetches one product again and updates its installer. False means that neither the scanner nor
// the table knows the key; true says nothing about whether the server answered.
bool UpdateManager::RefreshProduct(const ProductKey& key)
{
    ProductDefinition definition;
    if (scanner.HasProduct(key))
    {
        // The scanner's definition takes precedence over the stored one, so local changes it has
        // picked up reach the record.
        definition = scanner.FindProduct(key);
    }
    else
    {
        const auto found = products.find(key);
        if (found == products.end())
            return false;
        // Copies just the definition part of the stored description, which lets products that the
        // scanner does not know be refreshed too.
        definition = found->second.description;
    }
    ProcessProductInfo({definition});
    const auto found = products.find(key);
    if (found != products.end())
        UpdateLocalData(found, std::next(found));
    return true;
}
} // namespace Quorvel::UpdateManager
