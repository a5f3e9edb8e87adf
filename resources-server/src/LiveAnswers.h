#pragma once

#include "resources-server/src/EntryRules.h"
#include "resources-server/src/ReleaseLayout.h"

#include <boost/filesystem/path.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// One answer file of a release folder: what clients of one SKU, type,
// platform word and channel are told.
struct LiveAnswer
{
    std::string channel; // empty: the default channel
    std::string type;
    std::string sku;
    std::string platform;
    boost::filesystem::path path;
};

// The sub-folders of a folder whose names are safe names (ReleaseLayout), not
// links, sorted; none when it is missing. Only such folders are served.
std::vector<std::string> SubFolders(const boost::filesystem::path& folder);

// Every answer file of the folder, the default channel's first, then each
// channel's, each sorted by path. Names that are not safe names are skipped
// (no server serves them).
std::vector<LiveAnswer> FindLiveAnswers(const ReleaseLayout& layout);

// The entry JSON texts of an answer file. False with the reason.
bool ReadAnswerEntries(const boost::filesystem::path& path, std::vector<std::string>& entries,
                       std::string& error);

// The file of the folder a download link names: the part of the link's path
// that is an installer path of the layout (files/SKU/VERSION/[rN/]FILE, maybe
// below channels/CHANNEL/), below the folder's root. Nothing for a link that
// names no such path; whatever base address the folder was published with.
std::optional<boost::filesystem::path> InstallerOfLink(const ReleaseLayout& layout,
                                                       const std::string& permalink);

// The entry of an answer that holds exactly one (as publish writes it).
// False with the reason; `facts` then holds what could be read.
bool ReadLiveEntry(const LiveAnswer& answer, std::string& entryJson, EntryFacts& facts,
                   std::string& error);
} // namespace Quorvel::Tools
