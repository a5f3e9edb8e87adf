#pragma once

#include "updatemanager/src/ProductDefinition.h"

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// A product's local definition followed by what the resources server said
// about its latest release.
struct ProductDescription : ProductDefinition
{
    std::string latestVersion;
    std::string url;
    std::string productPageUrl;
    std::string releaseNotesUrl;
    std::string platformMinVersion;
    std::string platformMaxVersion;
    std::string platformDisplayVersion;
    bool only64Bit = false;
    std::string resourcesPageUrl;
    std::string faqPageUrl;
    int64_t size = 0;
    std::string checksum;
    std::string buyPageUrl;
    // The release's signature: its SHA-256, the signed statement and the
    // signature in hexadecimal; empty when the entry has none.
    std::string sha256;
    std::string statement;
    std::string signature;
    // The root-signed keys statement the entry carries and its signature;
    // empty when it has none.
    std::string keysStatement;
    std::string keysSignature;
    // The share of installations the release is offered to (staged rollout),
    // whether it was halted, and whether this installation is left out.
    int rolloutShare = 100;
    bool rolloutHalted = false;
    bool heldBack = false;
    // Whether the answer that named this release came over HTTPS.
    bool answerOverHttps = false;

    // Copies one entry of a resources answer into the description and writes
    // its release notes page. False (nothing changed) when the entry is not
    // this product's or lacks a required key.
    bool AddResourceServerInfo(const boost::property_tree::ptree& entry);
};
} // namespace Quorvel::UpdateManager
