#pragma once

#include "resources-server/src/ReleaseLayout.h"

#include <string>
#include <vector>

namespace Quorvel::Tools
{
// The answer to one resources request, merged from the stored answers of its
// SKUs. Safe to call from many threads at once: it only reads the folder.
class ResourcesAnswer
{
public:
    // `skus` is the request's SKU segment ("A;B;C"). A SKU takes its answer
    // from `channel` when that channel has one, else from the default
    // channel; unknown SKUs contribute nothing. Stored answers that cannot be
    // read are skipped and described in `problems`.
    static std::string Build(const ReleaseLayout& layout, const std::string& channel,
                             const std::string& type, const std::string& skus,
                             const std::string& platform, const std::string& tag,
                             std::vector<std::string>& problems);

    // The channel a request asks for, when the folder has it; "" otherwise.
    static std::string ChooseChannel(const ReleaseLayout& layout, const std::string& requested);
};
} // namespace Quorvel::Tools
