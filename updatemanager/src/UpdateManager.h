#pragma once

#include "updatemanager/src/AnswerKeys.h"
#include "updatemanager/src/EventSource.h"
#include "updatemanager/src/Events.h"
#include "updatemanager/src/HighWaterMark.h"
#include "updatemanager/src/HttpTransfer.h"
#include "updatemanager/src/InstallationId.h"
#include "updatemanager/src/ReleaseCheck.h"
#include "updatemanager/src/ProductDefinition.h"
#include "updatemanager/src/ProductDescription.h"
#include "updatemanager/src/ProductKey.h"
#include "updatemanager/src/ProductRecord.h"
#include "updatemanager/src/scanner/Scanner.h"
#include "updatemanager/src/ssl/SSLContextInitializer.h"

#include "common/BuildSettings.h"

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// What the resources server's answers to one round of product requests
// came to, the worst of them when several groups were asked.
enum class ResourcesOutcome
{
    Received,    // every request was answered with a JSON list
    NotFound,    // the server has no such route (404), as a static site
                 // answers for a SKU it does not publish
    Unreachable, // no connection, a time-out, or a server URL that cannot be formed
    Unusable,    // another HTTP error, or an answer that is not JSON
};

// LaunchDownload flags, combined with '|'.
inline constexpr int NoDownloadFlags = 0;
// Cancels the product's download and deletes its installer, confirm file and
// side file first, then starts whatever the status.
inline constexpr int ForceDownload = 1;

// The engine's facade: owns the product table and the scanner, publishes the
// four event kinds and runs the status machine. Every operation runs on the
// user-interface thread and takes no lock; events are raised synchronously.
//
// Sources by group: life cycle and event raising in UpdateManager.cpp,
// product information in ProductProcessing.cpp, downloads, installs and the
// status machine in Orchestration.cpp, the staged rollout in RolloutGate.cpp.
class UpdateManager : public EventSource<ProductListChangedEvent>,
                      public EventSource<ProductChangedEvent>,
                      public EventSource<DownloadProgressEvent>,
                      public EventSource<InstallFinishedEvent>,
                      public Poco::Quorvel::SSLContextInitializer
{
public:
    // Life cycle (UpdateManager.cpp). An empty scannerDefinitionPath loads
    // nothing; a file that cannot be loaded is logged, and its "_backup" twin
    // is tried. `server` is a host with an optional port, or a base URL with
    // its scheme. Never throws for a bad file or an unresolvable Downloads
    // folder.
    UpdateManager(const std::string& scannerDefinitionPath, const std::string& server);
    // Deletes the install thread (waiting for a running installer) before the
    // product table, then stops every download (waiting for its worker).
    ~UpdateManager() override;
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    using EventSource<ProductListChangedEvent>::AddListener;
    using EventSource<ProductChangedEvent>::AddListener;
    using EventSource<DownloadProgressEvent>::AddListener;
    using EventSource<InstallFinishedEvent>::AddListener;
    using EventSource<ProductListChangedEvent>::RemoveListener;
    using EventSource<ProductChangedEvent>::RemoveListener;
    using EventSource<DownloadProgressEvent>::RemoveListener;
    using EventSource<InstallFinishedEvent>::RemoveListener;

    // Product information processing (ProductProcessing.cpp). These block the
    // calling thread for the resources requests; a failed request is logged
    // and keeps the product's previous description, and the answer says how
    // the requests went. RefreshProduct is false for a key that neither the
    // scanner nor the table knows.
    ResourcesOutcome ProcessProduct(const ProductDefinition& definition);
    ResourcesOutcome ProcessProductInfo(const std::vector<ProductDefinition>& definitions);
    // Why the last round's worst request failed, in words for the user
    // (HttpTransfer::FailureCause); empty when every request was answered.
    const std::string& LastRequestFailure() const { return lastRequestFailure; }
    bool RefreshProduct(const ProductKey& key);

    // Download and install orchestration (Orchestration.cpp), called with the
    // window's timer (UpdateStates, then ProcessFinishedInstalls).
    // LaunchDownload takes NoDownloadFlags or ForceDownload. The bool
    // operations are false, with a log line, for an unknown key or a status
    // that does not allow them; LaunchDownload also for a URL without a file
    // name.
    void UpdateStates();
    void ProcessFinishedInstalls();
    bool LaunchDownload(const ProductKey& key, int flags);
    bool StopDownload(const ProductKey& key);
    bool CancelDownload(const ProductKey& key);
    bool LaunchInstaller(const ProductKey& key, bool silent, const std::string& arguments,
                         const std::string& extractFolder);
    // What an earlier run left on disk for the product: a partial installer
    // whose side file was written for the current release's URL, size and
    // checksum (a download may resume it); a complete installer whose confirm
    // file matches the current release (it may be installed as it is).
    bool HasResumableDownload(const ProductKey& key) const;
    bool HasConfirmedInstaller(const ProductKey& key) const;

    // Product paths and platform limits (ProductProcessing.cpp). The folder
    // of the SKU's files (ProductDownloadFolder in the Downloads folder).
    // Where a URL's installer is stored: that folder plus the URL's last
    // segment; empty when that segment is not a usable file name or the SKU
    // names no folder.
    boost::filesystem::path DownloadFolderFor(const std::string& sku) const;
    boost::filesystem::path DownloadPathFor(const std::string& sku, const std::string& url) const;
    bool IsPlatformSupported(const ProductDescription& description) const;

    Scanner scanner;
    std::string server;
    std::string lastRequestFailure;
    FieldMap requestFields;
    // The channel the requests ask for (the affinity); empty: the default
    // one. Signed releases must be of it or of the default channel.
    std::string channel;
    // Where the highest installed version of each product is remembered when
    // releases are verified; empty: nothing is remembered.
    boost::filesystem::path highWaterFolder = HighWaterFolder();
    // The file of this installation's random id (staged rollouts, reports);
    // empty: there is none, and no staged release is offered.
    boost::filesystem::path installationIdFile = InstallationIdFile();
    // Offer every release whatever its rollout share (--ignore-rollout).
    bool ignoreRollout = false;
    // The id, drawn at the first need; empty when it cannot be kept.
    const std::string& InstallationId();
    // Whether a release signed in the first statement form is still accepted.
    bool acceptsStatement1 = BuildSettings::AcceptsStatement1;
    ProductTable products;
    std::string platform;
    std::string downloadFolder; // the user's Downloads folder
    // Handed to each installer that LaunchInstaller prepares: how long a
    // silent run may last (zero: no limit).
    std::chrono::seconds installerTimeout{BuildSettings::InstallerTimeoutSeconds};

private:
    // UpdateManager.cpp
    void LoadScanner(const std::string& path);
    void RaiseProductChanged(const ProductKey& key);
    void RaiseDownloadProgress(const ProductKey& key, double progress, bool finished,
                               bool interrupted);

    // ProductProcessing.cpp
    void UpdateLocalData(ProductTable::iterator first, ProductTable::iterator last);
    ResourcesOutcome FetchProductDescriptions(
        const std::map<std::string, std::vector<std::string>>& groups);
    // False when an entry of a known product was refused as invalid or
    // for its timestamp.
    bool AddResources(const boost::property_tree::ptree& answer, const std::string& type,
                      bool overHttps);
    void LogLocalData();
    // The entry's rollout share, and whether this installation is left out.
    void ApplyRollout(const boost::property_tree::ptree& entry, ProductDescription& description);
    std::optional<std::string> installationId;
    // Why an entry's timestamp does not vouch for it; "" when it does or no
    // timestamp key is trusted.
    std::string TimestampRefusal(const boost::property_tree::ptree& entry) const;

    // Orchestration.cpp. What a product's signed release must agree with now.
    ReleaseExpectations ExpectationsFor(const ProductKey& key, const ProductRecord& record) const;
    // The keys a root-signed keys statement adds, the seen version raised
    // when it is used.
    AnswerKeys KeysOf(const std::string& statement, const std::string& signature) const;
    void RememberInstalledVersion(const ProductKey& key, const ProductRecord& record);
    // One step of the status machine for one product;
    // false when the status is one whose change is not reported.
    bool StepProduct(const ProductKey& key, ProductRecord& record);
    void PollDownloader(const ProductKey& key, ProductRecord& record);
    void FinishDownload(const ProductKey& key, ProductRecord& record);
};
} // namespace Quorvel::UpdateManager
