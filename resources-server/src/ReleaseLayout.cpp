#include "resources-server/src/ReleaseLayout.h"

#include <utility>

namespace Quorvel::Tools
{
namespace
{
bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-' || c == '+';
}

std::string RevisionFolder(int revision)
{
    return "r" + std::to_string(revision);
}
} // namespace

ReleaseLayout::ReleaseLayout(boost::filesystem::path root) : root(std::move(root)) {}

boost::filesystem::path ReleaseLayout::ChannelRoot(const std::string& channel) const
{
    if (channel.empty())
        return root;
    return root / "channels" / channel;
}

boost::filesystem::path ReleaseLayout::AnswerPath(const std::string& channel,
                                                  const std::string& type,
                                                  const std::string& sku,
                                                  const std::string& platform) const
{
    return ChannelRoot(channel) / "api" / "resources" / type / sku / platform / LatestTag;
}

boost::filesystem::path ReleaseLayout::HistoryPath(const std::string& channel,
                                                   const std::string& type,
                                                   const std::string& sku,
                                                   const std::string& platform,
                                                   const std::string& version) const
{
    return ChannelRoot(channel) / "history" / type / sku / platform / (version + ".json");
}

boost::filesystem::path ReleaseLayout::InstallerFolder(const std::string& channel,
                                                       const std::string& sku,
                                                       const std::string& version,
                                                       int revision) const
{
    const auto folder = ChannelRoot(channel) / "files" / sku / version;
    return revision <= 1 ? folder : folder / RevisionFolder(revision);
}

std::string ReleaseLayout::InstallerUrlPath(const std::string& channel, const std::string& sku,
                                            const std::string& version,
                                            const std::string& fileName, int revision)
{
    const std::string prefix = channel.empty() ? "" : "channels/" + channel + "/";
    const std::string folder = revision <= 1 ? "" : RevisionFolder(revision) + "/";
    return prefix + "files/" + sku + "/" + version + "/" + folder + fileName;
}

bool ReleaseLayout::IsInstallerUrlPath(const std::vector<std::string>& segments)
{
    const size_t first = !segments.empty() && segments[0] == "channels" ? 2 : 0;
    if (segments.size() < first + 4 || segments[first] != "files")
        return false;
    const size_t count = segments.size() - first;
    const std::string& revision = segments[first + 3];
    // files/SKU/VERSION/rN/FILE: a replacement, as fixed as the first publish.
    const bool replacement = count == 5 && revision.size() >= 2 && revision[0] == 'r' &&
                             revision.find_first_not_of("0123456789", 1) == std::string::npos;
    if (count != 4 && !replacement)
        return false;
    for (size_t i = first + 1; i < segments.size(); ++i)
        if (!IsSafeName(segments[i]))
            return false;
    return true;
}

bool ReleaseLayout::IsSafeName(const std::string& name)
{
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name)
        if (!IsNameCharacter(c))
            return false;
    return true;
}
} // namespace Quorvel::Tools
