#include "ReleaseLayout.h"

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

boost::filesystem::path ReleaseLayout::InstallerPath(const std::string& channel,
                                                     const std::string& sku,
                                                     const std::string& version,
                                                     const std::string& fileName) const
{
    return ChannelRoot(channel) / "files" / sku / version / fileName;
}

std::string ReleaseLayout::InstallerUrlPath(const std::string& channel, const std::string& sku,
                                            const std::string& version,
                                            const std::string& fileName)
{
    const std::string prefix = channel.empty() ? "" : "channels/" + channel + "/";
    return prefix + "files/" + sku + "/" + version + "/" + fileName;
}

bool ReleaseLayout::IsInstallerUrlPath(const std::vector<std::string>& segments)
{
    size_t first = 0;
    if (segments.size() == 6 && segments[0] == "channels")
        first = 2;
    if (segments.size() != first + 4 || segments[first] != "files")
        return false;
    for (size_t i = first + 1; i < segments.size(); ++i)
        if (!IsSafeName(segments[i]))
            return false;
    return true;
}

bool ReleaseLayout::IsSafeName(const std::string& name)
{
    // The empty test must come first, as front() on an empty string is undefined.
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name)
        if (!IsNameCharacter(c))
            return false;
    return true;
}
} // namespace Quorvel::Tools
