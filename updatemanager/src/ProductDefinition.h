#pragma once

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// What is known about a product locally: from a scanner definition file, or
// built by the updater window.
struct ProductDefinition
{
    std::string sku;
    std::string type;
    std::string name;
    std::string localVersion;
    std::vector<std::string> uninstallers;
    bool uninstallerFound = false;
    std::string uninstallerMinVersion;
    int32_t uninstallerIndex = 0;
    std::string extractFolder;
    bool getResources = true;
    boost::property_tree::ptree properties;
    std::string prefsPath;

    // Recomputes uninstallerFound and uninstallerIndex from the disk.
    void UpdateUninstallerState();
};
} // namespace Quorvel::UpdateManager
