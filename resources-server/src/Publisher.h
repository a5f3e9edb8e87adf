#pragma once

#include "updatemanager/release/ReleaseStatement.h"

#include <cstdint>
#include <string>

namespace Quorvel::Tools
{
// What one release is made of; empty texts are "not given".
struct PublishRequest
{
    std::string folder;          // the release folder (created when missing)
    std::string sku;
    std::string type = "soft";
    std::string version;
    std::string installer;       // the file to publish
    std::string fileName;        // its name on the site; default: the file's own name
    std::string name;            // default: the SKU
    std::string releaseNotes;    // path of an HTML file (UTF-8)
    std::string platformMin;
    std::string platformMax;
    std::string platformDisplay;
    std::string productPage;
    std::string faqPage;
    std::string buyPage;
    std::string resourcesPage;
    std::string channel;         // empty: the default channel
    std::string baseUrl;         // public address of the folder, with scheme
    std::string platform;        // the platform word of the request path
    bool replace = false;        // publish a version that is published already
    bool downgrade = false;      // publish a version below the channel's latest
    int rollout = -1;            // percent of installations offered it; negative: all
    std::string signKey;         // Ed25519 private key file; empty: not signed
    UpdateManager::UtcSeconds expires = 0; // when the signed statement expires
};

struct PublishOutcome
{
    std::string answerPath;
    std::string installerPath;
    std::string permalink;
    int64_t size = 0;
    std::string checksum;
    std::string sha256;          // these three only when signed
    std::string statement;
    std::string publicKey;       // the signing key's public half
    // Why the entry could not be kept for withdraw; empty when it was.
    std::string historyProblem;
};

// Adds a release to a release folder: copies the installer under its own
// path, then replaces the SKU's answer. Every argument is checked before
// anything is written, and both files appear by rename, so a failed publish
// leaves the folder as it was and a reader never sees half an answer. A
// version published already is refused unless `replace` is set; a
// replacement goes to a folder of its own, so the file an answer names never
// changes under a client. A version below the one the channel's answer
// names is refused unless `downgrade` is set. With a signing key the entry
// also carries the installer's SHA-256, the release statement
// (FormatStatement, second form) and its signature; a signed downgrade says
// so in its statement and may expire at most MaximumDowngradeDays from now.
// The entry is also kept in the folder's history, from which withdrawing a
// later release puts it back.
class Publisher
{
public:
    static constexpr int MaximumDowngradeDays = 7;

    // False with a one-line reason in `error`.
    static bool Publish(const PublishRequest& request, PublishOutcome& outcome,
                        std::string& error);
};
} // namespace Quorvel::Tools
