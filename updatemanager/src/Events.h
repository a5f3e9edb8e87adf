#pragma once

#include <string>

namespace Quorvel::UpdateManager
{
// A batch of products was processed; read the table again.
struct ProductListChangedEvent
{
};

struct ProductChangedEvent
{
    std::string sku;
    std::string type;
};

struct DownloadProgressEvent
{
    std::string sku;
    std::string type;
    double progress = 0.0; // 100.0 once finished
    bool finished = false;
    bool interrupted = false;
};

struct InstallFinishedEvent
{
    std::string sku;
    std::string type;
    bool success = false;
    bool uninstall = false;
};
} // namespace Quorvel::UpdateManager
