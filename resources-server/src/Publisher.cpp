#include "resources-server/src/Publisher.h"

#include "resources-server/src/AnswerJson.h"
#include "resources-server/src/BaseUrl.h"
#include "resources-server/src/EntryRules.h"
#include "resources-server/src/KeysPublisher.h"
#include "resources-server/src/NewFolders.h"
#include "resources-server/src/PublishOrder.h"
#include "resources-server/src/ReleaseLayout.h"
#include "resources-server/src/SigningKey.h"

#include "platform/AtomicFile.h"
#include "platform/Utf8.h"
#include "updatemanager/release/OwnFileNames.h"
#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/release/Rollout.h"
#include "updatemanager/release/Version.h"

#include <Poco/Crypto/DigestEngine.h>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/ptree.hpp>

#include <fstream>
#include <iterator>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
bool ReadWholeFile(const std::string& path, std::string& content)
{
    std::ifstream file(fs::path(path).c_str(), std::ios::binary);
    if (!file)
        return false;
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool IsReadableFile(const std::string& path)
{
    boost::system::error_code code;
    return fs::is_regular_file(path, code) &&
           std::ifstream(fs::path(path).c_str(), std::ios::binary).good();
}

std::string TrimTrailingSlashes(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

bool CheckName(const char* what, const std::string& value, std::string& error)
{
    if (ReleaseLayout::IsSafeName(value))
        return true;
    error = std::string(what) + " '" + value +
            "' must be 1 to 128 letters, digits, '.', '_', '-' or '+', not starting with '.'";
    return false;
}

// The updater downloads the file under this name beside its own files.
bool CheckInstallerFileName(const std::string& fileName, std::string& error)
{
    if (!CheckName("installer file name", fileName, error))
        return false;
    if (!UpdateManager::IsUpdaterOwnFileName(fileName))
        return true;
    error = "installer file name '" + fileName +
            "' is one the updater keeps for its own files beside a download "
            "(ending in .lock, .partial or .confirm)";
    return false;
}

// Every text that goes into the answer: JSON carries UTF-8 only.
bool CheckTexts(const PublishRequest& request, std::string& error)
{
    const std::pair<const char*, const std::string*> texts[] = {
        {"--name", &request.name},
        {"--platform-min", &request.platformMin},
        {"--platform-max", &request.platformMax},
        {"--platform-display", &request.platformDisplay},
        {"--product-page", &request.productPage},
        {"--faq-page", &request.faqPage},
        {"--buy-page", &request.buyPage},
        {"--resources-page", &request.resourcesPage},
        {"--base-url", &request.baseUrl},
    };
    for (const auto& text : texts)
        if (!Platform::IsValidUtf8(*text.second))
        {
            error = std::string(text.first) + " is not valid UTF-8";
            return false;
        }
    return true;
}

bool CheckRequest(const PublishRequest& request, std::string& fileName, std::string& error)
{
    if (request.folder.empty())
    {
        error = "no release folder given (--folder)";
        return false;
    }
    if (request.installer.empty())
    {
        error = "no installer given (--installer)";
        return false;
    }
    fileName = request.fileName.empty() ? fs::path(request.installer).filename().string()
                                        : request.fileName;
    if (!CheckName("SKU", request.sku, error) || !CheckName("type", request.type, error) ||
        !CheckName("version", request.version, error) ||
        !CheckInstallerFileName(fileName, error) ||
        !CheckName("platform word", request.platform, error))
        return false;
    if (!request.channel.empty() && !CheckName("channel", request.channel, error))
        return false;
    // The updater compares versions as numbers and ignores a release whose
    // version reads as 0, so publishing one would help no client.
    if (!IsPublishableVersion(request.version))
    {
        error = "version '" + request.version +
                "' is not one the updater installs: two to four dot-separated numbers "
                "up to 65535, not all 0 (such as 2.1 or 2.1.0.7)";
        return false;
    }
    if (!CheckBaseUrl(request.baseUrl, error))
        return false;
    if (!CheckTexts(request, error))
        return false;
    if (!IsReadableFile(request.installer))
    {
        error = "installer " + request.installer + " is not a readable file";
        return false;
    }
    boost::system::error_code code;
    // The updater would download it and then fail to run it.
    if (fs::file_size(request.installer, code) == 0 && !code)
    {
        error = "installer " + request.installer + " is empty";
        return false;
    }
    if (!request.releaseNotes.empty() && !IsReadableFile(request.releaseNotes))
    {
        error = "release notes " + request.releaseNotes + " are not a readable file";
        return false;
    }
    return true;
}

// Copies and digests in one pass, so the checksum is that of the bytes the
// site holds.
bool CopyInstaller(const std::string& source, const fs::path& target, bool withSha256,
                   PublishOutcome& outcome, std::string& error)
{
    std::ifstream in(fs::path(source).c_str(), std::ios::binary);
    Platform::AtomicFile copy(target);
    if (!in || !copy.Open(error))
    {
        if (error.empty())
            error = "cannot read " + source;
        return false;
    }
    Poco::Crypto::DigestEngine md5("MD5");
    Poco::Crypto::DigestEngine sha256("SHA256");
    char buffer[65536];
    int64_t size = 0;
    while (in)
    {
        in.read(buffer, sizeof buffer);
        const std::streamsize count = in.gcount();
        if (count <= 0)
            break;
        md5.update(buffer, static_cast<unsigned>(count));
        if (withSha256)
            sha256.update(buffer, static_cast<unsigned>(count));
        copy.Stream().write(buffer, count);
        size += count;
    }
    if (in.bad())
    {
        error = "cannot read " + source;
        return false;
    }
    if (size == 0)
    {
        error = "installer " + source + " is empty";
        return false;
    }
    if (!copy.Commit(error))
        return false;
    outcome.size = size;
    outcome.checksum = Poco::DigestEngine::digestToHex(md5.digest());
    if (withSha256)
        outcome.sha256 = Poco::DigestEngine::digestToHex(sha256.digest());
    return true;
}

// A folder for the installer that no answer names yet, made by this publish:
// the version's own folder, or with `replace` the next free replacement
// folder. Claiming by creation keeps two publishes at once apart.
bool ClaimInstallerFolder(const ReleaseLayout& layout, const PublishRequest& request,
                          NewFolders& folders, int& revision, std::string& error)
{
    const fs::path first = layout.InstallerFolder(request.channel, request.sku, request.version);
    if (!folders.Create(first.parent_path(), error))
        return false;
    constexpr int MostRevisions = 1000;
    for (revision = 1; revision <= MostRevisions; ++revision)
    {
        bool made = false;
        if (!folders.CreateNew(
                layout.InstallerFolder(request.channel, request.sku, request.version, revision),
                made, error))
            return false;
        if (made)
            return true;
        if (!request.replace)
        {
            error = "version " + request.version + " of " + request.sku +
                    " is published already (" + first.string() +
                    "); give --replace to publish it again";
            return false;
        }
    }
    error = "version " + request.version + " of " + request.sku + " has been replaced " +
            std::to_string(MostRevisions - 1) + " times; publish a new version";
    return false;
}

void PutIfGiven(boost::property_tree::ptree& entry, const char* key, const std::string& value)
{
    if (!value.empty())
        entry.put(key, value);
}

boost::property_tree::ptree MakeEntry(const PublishRequest& request, const std::string& notes,
                                      const PublishOutcome& outcome, const std::string& signature)
{
    boost::property_tree::ptree entry;
    entry.put("product_sku", request.sku);
    entry.put("name", request.name.empty() ? request.sku : request.name);
    entry.put("version", request.version);
    entry.put("permalink", outcome.permalink);
    entry.put("size", outcome.size);
    entry.put("checksum", outcome.checksum);
    if (request.rollout >= 0)
        entry.put(UpdateManager::RolloutKey, request.rollout);
    PutIfGiven(entry, "platform_min_version", request.platformMin);
    PutIfGiven(entry, "platform_max_version", request.platformMax);
    PutIfGiven(entry, "platform_display_version", request.platformDisplay);
    PutIfGiven(entry, "links.product_page.href", request.productPage);
    PutIfGiven(entry, "links.faq_page.href", request.faqPage);
    PutIfGiven(entry, "links.buy.href", request.buyPage);
    PutIfGiven(entry, "links.product_resources.href", request.resourcesPage);
    // The client refuses an entry without a product page unless this member
    // is there, so it is always written, empty when there is no page.
    entry.put("resources_site_link", request.productPage);
    PutIfGiven(entry, "release_notes_html", notes);
    PutIfGiven(entry, "sha256", outcome.sha256);
    PutIfGiven(entry, "statement", outcome.statement);
    PutIfGiven(entry, "signature", signature);
    // The root's word on the keys travels with every entry.
    std::string keys;
    std::string keysSignature;
    if (KeysPublisher::ReadCurrent(request.folder, keys, keysSignature))
    {
        entry.put("keys", keys);
        entry.put("keys_signature", keysSignature);
    }
    return entry;
}

bool LoadSigningKey(const PublishRequest& request, SigningKey& key, std::string& error)
{
    if (!key.Load(request.signKey, error))
        return false;
    const UpdateManager::UtcSeconds now = UpdateManager::UtcNow();
    if (request.expires <= now)
    {
        error = "the expiry " + UpdateManager::FormatUtcTime(request.expires) +
                " is not in the future; no client would install the release";
        return false;
    }
    // A downgrade lowers every client's remembered version: it must not stay
    // replayable for long.
    const UpdateManager::UtcSeconds longest = now + Publisher::MaximumDowngradeDays * 86400;
    if (request.downgrade && request.expires > longest)
    {
        error = "a signed downgrade must expire within " +
                std::to_string(Publisher::MaximumDowngradeDays) + " days (--expires 7 or less), not at " +
                UpdateManager::FormatUtcTime(request.expires);
        return false;
    }
    return true;
}

// Checked before the installer is copied, and again under the folder's lock.
bool CheckDirection(const PublishRequest& request, const fs::path& answerPath, std::string& error)
{
    if (request.downgrade ||
        PublishOrder::IsNotOlder(answerPath, request.sku, request.version, error))
        return true;
    error += "; give --downgrade to make an older version the latest";
    return false;
}

// The statement of what the client checks, and its signature.
std::string SignRelease(const PublishRequest& request, const std::string& fileName,
                        const SigningKey& key, PublishOutcome& outcome)
{
    outcome.publicKey = key.PublicKeyText();
    UpdateManager::ReleaseStatement statement;
    statement.sku = request.sku;
    statement.type = request.type;
    statement.channel = request.channel;
    statement.platform = request.platform;
    statement.fileName = fileName;
    statement.version = request.version;
    statement.size = outcome.size;
    statement.sha256 = outcome.sha256;
    statement.issued = UpdateManager::UtcNow();
    statement.expires = request.expires;
    statement.downgrade = request.downgrade;
    statement.keyId = UpdateManager::KeyIdOf(outcome.publicKey);
    outcome.statement = UpdateManager::FormatStatement(statement);
    return key.Sign(outcome.statement);
}

bool ReadNotes(const PublishRequest& request, std::string& notes, std::string& error)
{
    if (!request.releaseNotes.empty() && !ReadWholeFile(request.releaseNotes, notes))
    {
        error = "cannot read release notes " + request.releaseNotes;
        return false;
    }
    // The client converts the notes from UTF-8 without catching a failure;
    // the rule it reads them by refuses them here already.
    if (!Platform::IsValidUtf8(notes))
    {
        error = "release notes " + request.releaseNotes + " are not valid UTF-8";
        return false;
    }
    return true;
}

// The release is live once its answer is; a history that cannot be written
// costs only the way back to it (withdraw), so it is reported, not undone.
void KeepInHistory(const ReleaseLayout& layout, const PublishRequest& request,
                   const std::string& entry, PublishOutcome& outcome)
{
    const fs::path path = layout.HistoryPath(request.channel, request.type, request.sku,
                                             request.platform, request.version);
    NewFolders folders;
    Platform::AtomicFile file(path);
    std::string error;
    if (folders.Create(path.parent_path(), error) && file.Open(error))
    {
        file.Stream() << entry << "\n";
        if (file.Commit(error))
        {
            folders.Keep();
            return;
        }
    }
    outcome.historyProblem = error;
}

// Under the folder's lock, so publishes at once cannot go backwards.
bool ReplaceAnswer(const PublishRequest& request, const fs::path& answerPath, NewFolders& folders,
                   const std::string& text, std::string& error)
{
    Platform::ExclusiveFileLock lock;
    Platform::AtomicFile answer(answerPath);
    if (!PublishOrder::Lock(request.folder, lock, error) ||
        !CheckDirection(request, answerPath, error) ||
        !folders.Create(answerPath.parent_path(), error) || !answer.Open(error))
        return false;
    answer.Stream() << text;
    return answer.Commit(error);
}
} // namespace

bool Publisher::Publish(const PublishRequest& request, PublishOutcome& outcome,
                        std::string& error)
{
    std::string fileName;
    if (!CheckRequest(request, fileName, error))
        return false;
    const bool signing = !request.signKey.empty();
    SigningKey key;
    if (signing && !LoadSigningKey(request, key, error))
        return false;
    std::string notes;
    if (!ReadNotes(request, notes, error))
        return false;

    const ReleaseLayout layout(request.folder);
    const fs::path answerPath =
        layout.AnswerPath(request.channel, request.type, request.sku, request.platform);
    if (!CheckDirection(request, answerPath, error))
        return false;
    NewFolders folders;
    int revision = 0;
    if (!ClaimInstallerFolder(layout, request, folders, revision, error))
        return false;
    const fs::path installerPath =
        layout.InstallerFolder(request.channel, request.sku, request.version, revision) / fileName;
    outcome.installerPath = installerPath.string();
    outcome.answerPath = answerPath.string();
    outcome.permalink = TrimTrailingSlashes(request.baseUrl) + "/" +
                        ReleaseLayout::InstallerUrlPath(request.channel, request.sku,
                                                        request.version, fileName, revision);

    // The installer goes first: an answer never names a file that is not there.
    if (!CopyInstaller(request.installer, installerPath, signing, outcome, error))
        return false;
    const std::string signature = signing ? SignRelease(request, fileName, key, outcome) : "";
    if (signing && signature.empty())
        error = "OpenSSL could not sign the release statement";
    else if (const std::string entry = WriteEntry(MakeEntry(request, notes, outcome, signature));
             ReplaceAnswer(request, answerPath, folders, WriteAnswer({entry}), error))
    {
        folders.Keep();
        KeepInHistory(layout, request, entry, outcome);
        return true;
    }
    // The installer is new under its name, so no answer can name it yet.
    boost::system::error_code code;
    fs::remove(installerPath, code);
    return false;
}
} // namespace Quorvel::Tools
