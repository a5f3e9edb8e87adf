#pragma once

// Shared by the update manager's tests: a temporary home with its Downloads
// folder, and a listener that records what the manager reports.

#include "updatemanager/src/UpdateManager.h"

#include "common/BuildSettings.h"
#include "platform/SystemInfo.h"
#include "tests/support/DownloadsFolder.h"
#include "tests/support/Md5.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Scripts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quorvel::Testing
{
// Records every event of a manager, and the product's status at each
// product-changed event. Register it with Listen; it must outlive the manager
// or be removed first.
class EngineEvents : public IEventListener<UpdateManager::ProductListChangedEvent>,
                     public IEventListener<UpdateManager::ProductChangedEvent>,
                     public IEventListener<UpdateManager::DownloadProgressEvent>,
                     public IEventListener<UpdateManager::InstallFinishedEvent>
{
public:
    void Listen(UpdateManager::UpdateManager& source)
    {
        manager = &source;
        source.AddListener(
            static_cast<IEventListener<UpdateManager::ProductListChangedEvent>*>(this));
        source.AddListener(static_cast<IEventListener<UpdateManager::ProductChangedEvent>*>(this));
        source.AddListener(
            static_cast<IEventListener<UpdateManager::DownloadProgressEvent>*>(this));
        source.AddListener(static_cast<IEventListener<UpdateManager::InstallFinishedEvent>*>(this));
    }

    void OnEvent(const UpdateManager::ProductListChangedEvent&) override { ++listChanges; }
    void OnEvent(const UpdateManager::ProductChangedEvent& event) override
    {
        changes.push_back(event);
        const auto found = manager->products.find(UpdateManager::ProductKey{event.sku, event.type});
        statuses.push_back(
            found == manager->products.end()
                ? std::nullopt
                : std::optional<UpdateManager::ProductStatus>(found->second.installer.status));
    }
    void OnEvent(const UpdateManager::DownloadProgressEvent& event) override
    {
        progress.push_back(event);
    }
    void OnEvent(const UpdateManager::InstallFinishedEvent& event) override
    {
        installs.push_back(event);
    }

    size_t CountStatus(UpdateManager::ProductStatus status) const
    {
        size_t count = 0;
        for (const auto& seen : statuses)
            if (seen == status)
                ++count;
        return count;
    }
    void Clear()
    {
        listChanges = 0;
        changes.clear();
        statuses.clear();
        progress.clear();
        installs.clear();
    }

    UpdateManager::UpdateManager* manager = nullptr;
    int listChanges = 0;
    std::vector<UpdateManager::ProductChangedEvent> changes;
    std::vector<std::optional<UpdateManager::ProductStatus>> statuses;
    std::vector<UpdateManager::DownloadProgressEvent> progress;
    std::vector<UpdateManager::InstallFinishedEvent> installs;
};

// Where the engine asks for the latest release of the SKU "ABC".
inline const std::string ResourcesPath =
    std::string("/api/resources/soft/ABC/") + BuildSettings::PlatformWord + "/latest";
// The installer's file name: the system runs a script by its extension.
inline const std::string SetupFile = "setup" + ScriptExtension();

// A product definition as the updater window builds it.
inline UpdateManager::ProductDefinition WindowDefinition(const std::string& sku,
                                                         bool getResources = true)
{
    UpdateManager::ProductDefinition definition;
    definition.sku = sku;
    definition.type = UpdateManager::SoftType;
    definition.name = sku;
    definition.localVersion = "0.0";
    definition.getResources = getResources;
    return definition;
}

// A text as a JSON string, control characters (NUL included) escaped.
inline std::string JsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
        {
            quoted += '\\';
            quoted += c;
        }
        else if (static_cast<unsigned char>(c) < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        }
        else
        {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// One product entry of a resources answer.
struct Release
{
    std::string sku = "ABC";
    std::string version = "1.0";
    std::string permalink;
    int64_t size = 0; // 0: not given
    std::string checksum;
    std::string extra; // further members, each written as ", \"name\": value"
};

inline std::string ResourcesAnswer(const std::vector<Release>& releases)
{
    std::string text = "{\"resources\": [";
    for (size_t i = 0; i < releases.size(); ++i)
    {
        const Release& release = releases[i];
        text += i == 0 ? "{" : ", {";
        text += "\"product_sku\": " + JsonText(release.sku) + ", \"version\": " +
                JsonText(release.version) + ", \"permalink\": " + JsonText(release.permalink) +
                ", \"links\": {\"product_page\": {\"href\": \"https://example.test/product\"}}";
        if (release.size != 0)
            text += ", \"size\": " + std::to_string(release.size);
        if (!release.checksum.empty())
            text += ", \"checksum\": " + JsonText(release.checksum);
        text += release.extra + "}";
    }
    return text + "]}";
}

// A temporary home whose Downloads folder the manager resolves (created only
// where the system names no folder that is missing: downloadsAtStart); the
// system answers are cleared when the test ends.
class EngineTest : public testing::Test
{
protected:
    EngineTest()
    {
        environment.Set("HOME", (home.Path() / "home").string());
        environment.Set("XDG_CONFIG_HOME", (home.Path() / "config").string());
        environment.Set("XDG_STATE_HOME", (home.Path() / "state").string());
    }
    ~EngineTest() override { Platform::ClearSystemAnswers(); }

    std::unique_ptr<UpdateManager::UpdateManager> MakeManager(const std::string& server)
    {
        auto manager = std::make_unique<UpdateManager::UpdateManager>("", server);
        events.Listen(*manager);
        return manager;
    }

    TempDir home;
    EnvironmentScope environment;
    const boost::filesystem::path downloads = home.Path() / "Downloads";
    const DownloadsFolderRedirect downloadsRedirect{downloads};
    // Whether the Downloads folder is there before the test makes anything.
    const bool downloadsAtStart = boost::filesystem::exists(downloads);
    // Where the updater keeps the files of the SKU "ABC".
    const boost::filesystem::path abcFolder = downloads / "Quorvel Updater" / "ABC";
    EngineEvents events;
};
} // namespace Quorvel::Testing
