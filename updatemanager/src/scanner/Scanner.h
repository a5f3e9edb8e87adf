#pragma once

#include "updatemanager/src/ProductDefinition.h"
#include "updatemanager/src/ProductKey.h"
#include "updatemanager/src/scanner/VersionFinder.h"

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree.hpp>

#include <map>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// The optional scanner definition file: products, and how to find their
// installed versions. User-interface thread only.
class Scanner
{
public:
    explicit Scanner(std::string platform);
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Reads a definition file, replacing what an earlier load read. A missing
    // file gives false and keeps the earlier content; an unreadable or
    // invalid one gives false and leaves the scanner empty; bad entries and
    // rules are logged and skipped. Throws Quorvel::CException for an unknown
    // macro (the scanner is then left empty and not loaded).
    bool Load(const boost::filesystem::path& path);
    bool IsLoaded() const { return loaded; }
    bool HasProduct(const ProductKey& key) const;
    // The product's definition with its version searched anew; a key the
    // file does not hold gives a bare definition, "not_installed".
    ProductDefinition FindProduct(const ProductKey& key);

private:
    void Clear();
    void ReadDefinitions(const boost::property_tree::ptree& tree);
    void ParseProductEntry(const boost::property_tree::ptree& entry);
    std::string GetInheritedText(const char* word, const boost::property_tree::ptree& entry,
                                 const boost::property_tree::ptree& macro,
                                 const ProductDefinition& definition) const;
    void SortDefinitions();

    std::string platform;
    std::vector<ProductDefinition> definitions;
    std::map<ProductKey, VersionFinderSet> finderSets;
    bool loaded = false;
    ProductKey selfKey;
    std::string fileVersion;
    std::map<std::string, boost::property_tree::ptree> macros;
};
} // namespace Quorvel::UpdateManager
