#pragma once

#include "common/CSingleton.h"

#include <string>

namespace Quorvel
{
// Records the ProgramData folder and the product name at first use.
// The resources folder is never set in this program, so it reads empty.
class Resources : public CSingleton<Resources>
{
    friend class CSingleton<Resources>;

public:
    std::string GetResourcesFolder() const;
    const std::string& ProgramDataPath() const { return programDataPath; }
    const std::string& ProductName() const { return productName; }

private:
    Resources();
    ~Resources() override = default;

    std::string programDataPath;
    std::string productName;
    std::string resourcesFolder;
};
} // namespace Quorvel
