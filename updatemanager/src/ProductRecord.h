#pragma once

#include "updatemanager/src/BackgroundDownloader.h"
#include "updatemanager/src/Installer.h"
#include "updatemanager/src/ProductDescription.h"
#include "updatemanager/src/ProductKey.h"

#include <map>
#include <memory>

namespace Quorvel::UpdateManager
{
struct ProductRecord
{
    ProductDescription description;
    Installer installer;
    std::shared_ptr<BackgroundDownloader> downloader = std::make_shared<BackgroundDownloader>();
    // The verified release handed to the install thread, remembered as
    // installed once it ran; empty when it was not verified.
    std::string verifiedVersion;
    bool verifiedDowngrade = false;
};

// Records are never removed while the manager lives, so installers stay put.
using ProductTable = std::map<ProductKey, ProductRecord>;

// The multi-line debug dump of one record (category "update_manager").
void LogProductData(const ProductRecord& record);
} // namespace Quorvel::UpdateManager
