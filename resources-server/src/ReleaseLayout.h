#pragma once

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace Quorvel::Tools
{
// Where a release folder keeps its files. The folder is a static site: served
// as it stands, the answer path of a SKU is the resources request of that SKU
// alone, so any web server can host it.
//
//   api/resources/<type>/<SKU>/<platform>/latest             default channel
//   files/<SKU>/<version>/<file name>                        its installers
//   files/<SKU>/<version>/r<N>/<file name>                   replacements, N from 2
//   history/<type>/<SKU>/<platform>/<version>.json           entries published
//   channels/<channel>/api/...  channels/<channel>/files/...  a channel
//   channels/<channel>/history/...
// A channel keeps installers of its own, so publishing a version to one
// channel never changes a file that another channel's answer describes, and
// a replaced release gets a folder of its own, so no published file is ever
// overwritten while an answer may still name it.
class ReleaseLayout
{
public:
    explicit ReleaseLayout(boost::filesystem::path root);

    const boost::filesystem::path& Root() const { return root; }

    // An empty channel is the default one.
    boost::filesystem::path AnswerPath(const std::string& channel, const std::string& type,
                                       const std::string& sku, const std::string& platform) const;
    boost::filesystem::path ChannelRoot(const std::string& channel) const;
    // The entry a publish of `version` wrote into the answer, kept so that
    // withdrawing a later release can put it back. Not part of the site
    // clients read (neither server serves it), but harmless if copied.
    boost::filesystem::path HistoryPath(const std::string& channel, const std::string& type,
                                        const std::string& sku, const std::string& platform,
                                        const std::string& version) const;
    // Where the installers of one publish of a version go: revision 1 is the
    // first publish, 2 and up its replacements.
    boost::filesystem::path InstallerFolder(const std::string& channel, const std::string& sku,
                                            const std::string& version, int revision = 1) const;
    // The installer's path below the root with '/' separators, as in a URL.
    static std::string InstallerUrlPath(const std::string& channel, const std::string& sku,
                                        const std::string& version, const std::string& fileName,
                                        int revision = 1);

    // True for the segments of a path below the root that name an installer
    // of a version: files/SKU/VERSION/FILE or files/SKU/VERSION/rN/FILE, or
    // the same under channels/CHANNEL/. Publishing never rewrites such a file.
    static bool IsInstallerUrlPath(const std::vector<std::string>& segments);

    // A name that may stand as one path segment of the site and of a request:
    // letters, digits, '.', '_', '-' and '+', not starting with '.', at most
    // 128 characters. Everything the layout names is checked against it, so
    // no name can climb out of the folder or hide as a temporary file.
    static bool IsSafeName(const std::string& name);

    static constexpr const char* LatestTag = "latest";

private:
    boost::filesystem::path root;
};
} // namespace Quorvel::Tools
