#include "resources-server/src/ResourcesAnswer.h"

#include "resources-server/src/AnswerJson.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
std::vector<std::string> DistinctSkus(const std::string& skus)
{
    std::vector<std::string> parts;
    boost::split(parts, skus, [](char c) { return c == ';'; });
    std::vector<std::string> distinct;
    for (const auto& sku : parts)
        if (ReleaseLayout::IsSafeName(sku) &&
            std::find(distinct.begin(), distinct.end(), sku) == distinct.end())
            distinct.push_back(sku);
    return distinct;
}

bool ReadAnswerFile(const fs::path& path, std::string& content)
{
    boost::system::error_code code;
    if (!fs::is_regular_file(path, code))
        return false;
    std::ifstream file(path.c_str(), std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}
} // namespace

std::string ResourcesAnswer::ChooseChannel(const ReleaseLayout& layout,
                                           const std::string& requested)
{
    boost::system::error_code code;
    if (!ReleaseLayout::IsSafeName(requested) ||
        !fs::is_directory(layout.ChannelRoot(requested), code))
        return "";
    return requested;
}

std::string ResourcesAnswer::Build(const ReleaseLayout& layout, const std::string& channel,
                                   const std::string& type, const std::string& skus,
                                   const std::string& platform, const std::string& tag,
                                   std::vector<std::string>& problems)
{
    std::vector<std::string> entries;
    if (tag != ReleaseLayout::LatestTag || !ReleaseLayout::IsSafeName(type) ||
        !ReleaseLayout::IsSafeName(platform))
        return WriteAnswer(entries);
    for (const auto& sku : DistinctSkus(skus))
    {
        std::string content;
        fs::path path;
        // A channel may hold only some SKUs; the rest come from the default.
        if (!channel.empty())
            path = layout.AnswerPath(channel, type, sku, platform);
        if (path.empty() || !ReadAnswerFile(path, content))
        {
            path = layout.AnswerPath("", type, sku, platform);
            if (!ReadAnswerFile(path, content))
                continue;
        }
        std::string error;
        if (!ReadEntries(content, entries, error))
            problems.push_back(path.string() + ": " + error);
    }
    return WriteAnswer(entries);
}
} // namespace Quorvel::Tools
