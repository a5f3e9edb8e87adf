#include "resources-server/src/Pruning.h"

#include "resources-server/src/LiveAnswers.h"

#include "updatemanager/release/Version.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <set>
#include <utility>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
std::vector<fs::path> Folders(const fs::path& folder)
{
    std::vector<fs::path> folders;
    for (const std::string& name : SubFolders(folder))
        folders.push_back(folder / name);
    return folders;
}

// [channels/CHANNEL/]files/SKU/VERSION of an installer path of the layout.
fs::path VersionFolderOf(const ReleaseLayout& layout, const fs::path& installer)
{
    const fs::path below = installer.lexically_relative(layout.Root());
    const size_t depth = below.begin() != below.end() && *below.begin() == "channels" ? 5 : 3;
    fs::path folder = layout.Root();
    size_t taken = 0;
    for (auto at = below.begin(); at != below.end() && taken < depth; ++at, ++taken)
        folder /= *at;
    return folder;
}

// The version folders (files/SKU/VERSION) that the live answers link into.
bool LinkedFolders(const ReleaseLayout& layout, std::set<fs::path>& linked, std::string& error)
{
    for (const LiveAnswer& answer : FindLiveAnswers(layout))
    {
        std::string json;
        EntryFacts facts;
        if (!ReadLiveEntry(answer, json, facts, error))
        {
            error = answer.path.string() + ": " + error + "; fix it before pruning (see verify)";
            return false;
        }
        if (const auto file = InstallerOfLink(layout, facts.permalink))
            linked.insert(VersionFolderOf(layout, *file));
    }
    return true;
}

// Per SKU, the version folders beyond the newest `keep` unlinked ones.
void AddDoomed(const fs::path& files, int keep, const std::set<fs::path>& linked,
               std::vector<fs::path>& doomed)
{
    for (const fs::path& sku : Folders(files))
    {
        std::vector<std::pair<uint64_t, fs::path>> versions;
        for (const fs::path& version : Folders(sku))
            if (linked.count(version) == 0)
                versions.emplace_back(UpdateManager::ParseVersion(version.filename().string()),
                                      version);
        std::sort(versions.rbegin(), versions.rend());
        for (size_t i = static_cast<size_t>(keep); i < versions.size(); ++i)
            doomed.push_back(versions[i].second);
    }
}

int64_t SizeOf(const fs::path& folder)
{
    int64_t size = 0;
    boost::system::error_code code;
    for (fs::recursive_directory_iterator at(folder, code), end; !code && at != end;
         at.increment(code))
        if (fs::is_regular_file(at->symlink_status()))
            size += static_cast<int64_t>(fs::file_size(at->path(), code));
    return size;
}

void RemoveHistory(const fs::path& channelRoot, const std::string& sku, const std::string& version)
{
    boost::system::error_code code;
    for (const fs::path& type : Folders(channelRoot / "history"))
        for (const fs::path& platform : Folders(type / sku))
            fs::remove(platform / (version + ".json"), code);
}
} // namespace

bool Prune(const ReleaseLayout& layout, int keep, PruneOutcome& outcome, std::string& error)
{
    std::set<fs::path> linked;
    if (!LinkedFolders(layout, linked, error))
        return false;
    std::vector<fs::path> channelRoots{layout.Root()};
    for (const fs::path& channel : Folders(layout.Root() / "channels"))
        channelRoots.push_back(channel);
    std::vector<std::pair<fs::path, fs::path>> moved; // from, to
    for (const fs::path& root : channelRoots)
    {
        std::vector<fs::path> doomed;
        AddDoomed(root / "files", keep, linked, doomed);
        for (const fs::path& folder : doomed)
        {
            const fs::path hidden = folder.parent_path() / (".pruning-" + folder.filename().string());
            boost::system::error_code code;
            fs::rename(folder, hidden, code);
            if (code)
            {
                error = "cannot move " + folder.string() + " away: " + code.message() +
                        "; nothing was removed";
                for (auto undo = moved.rbegin(); undo != moved.rend(); ++undo)
                    fs::rename(undo->second, undo->first, code);
                return false;
            }
            moved.emplace_back(folder, hidden);
        }
    }
    for (const auto& [folder, hidden] : moved)
    {
        boost::system::error_code code;
        outcome.bytes += SizeOf(hidden);
        fs::remove_all(hidden, code);
        const fs::path sku = folder.parent_path();
        RemoveHistory(sku.parent_path().parent_path(), sku.filename().string(),
                      folder.filename().string());
        outcome.removed.push_back(fs::relative(folder, layout.Root()).generic_string());
    }
    return true;
}
} // namespace Quorvel::Tools
