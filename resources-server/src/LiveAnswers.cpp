#include "resources-server/src/LiveAnswers.h"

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
void AddChannel(const ReleaseLayout& layout, const std::string& channel,
                std::vector<LiveAnswer>& answers)
{
    const fs::path api = layout.ChannelRoot(channel) / "api" / "resources";
    for (const std::string& type : SubFolders(api))
        for (const std::string& sku : SubFolders(api / type))
            for (const std::string& platform : SubFolders(api / type / sku))
            {
                const fs::path path = layout.AnswerPath(channel, type, sku, platform);
                boost::system::error_code code;
                if (fs::is_regular_file(path, code))
                    answers.push_back({channel, type, sku, platform, path});
            }
}
} // namespace

std::vector<std::string> SubFolders(const fs::path& folder)
{
    std::vector<std::string> names;
    boost::system::error_code code;
    if (!fs::is_directory(folder, code))
        return names;
    for (fs::directory_iterator at(folder, code), end; !code && at != end; at.increment(code))
        if (ReleaseLayout::IsSafeName(at->path().filename().string()) &&
            fs::is_directory(at->symlink_status()))
            names.push_back(at->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<LiveAnswer> FindLiveAnswers(const ReleaseLayout& layout)
{
    std::vector<LiveAnswer> answers;
    AddChannel(layout, "", answers);
    for (const std::string& channel : SubFolders(layout.Root() / "channels"))
        AddChannel(layout, channel, answers);
    return answers;
}

bool ReadAnswerEntries(const fs::path& path, std::vector<std::string>& entries,
                       std::string& error)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof())
    {
        error = "cannot read " + path.string();
        return false;
    }
    return ReadEntries(text, entries, error);
}

std::optional<fs::path> InstallerOfLink(const ReleaseLayout& layout, const std::string& permalink)
{
    const size_t scheme = permalink.find("://");
    if (scheme == std::string::npos)
        return std::nullopt;
    const size_t pathStart = permalink.find('/', scheme + 3);
    if (pathStart == std::string::npos)
        return std::nullopt;
    std::vector<std::string> segments;
    const std::string path = permalink.substr(pathStart + 1);
    boost::split(segments, path, [](char c) { return c == '/'; });
    for (size_t first = 0; first < segments.size(); ++first)
    {
        const std::vector<std::string> tail(segments.begin() + first, segments.end());
        if (!ReleaseLayout::IsInstallerUrlPath(tail))
            continue;
        fs::path file = layout.Root();
        for (const std::string& segment : tail)
            file /= segment;
        return file;
    }
    return std::nullopt;
}

bool ReadLiveEntry(const LiveAnswer& answer, std::string& entryJson, EntryFacts& facts,
                   std::string& error)
{
    std::vector<std::string> entries;
    if (!ReadAnswerEntries(answer.path, entries, error))
        return false;
    if (entries.size() != 1)
    {
        error = "the answer holds " + std::to_string(entries.size()) + " entries, not one";
        return false;
    }
    entryJson = entries.front();
    return ReadEntryFacts(entryJson, facts, error);
}
} // namespace Quorvel::Tools
