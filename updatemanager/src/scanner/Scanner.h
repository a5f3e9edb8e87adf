#pragma once

#include "ProductDefinition.h"
#include "ProductKey.h"
#include "scanner/VersionFinder.h"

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

    // Throws Quorvel::CException for an unknown macro (the scanner is then
    // left empty and not loaded).
    bool Load(const boost::filesystem::path& path);
    bool IsLoaded() const { return loaded; }
    bool HasProduct(const ProductKey& key) const;
    ProductDefinition FindProduct(const ProductKey& key);

private:
    std::string platform;
    std::vector<ProductDefinition> definitions;
    std::map<ProductKey, VersionFinderSet> finderSets;
    bool loaded = false;
    ProductKey selfKey;
    std::string fileVersion;
    std::map<std::string, boost::property_tree::ptree> macros;
};
} // namespace Quorvel::UpdateManager
