#include "resources-server/src/AnswerRewrite.h"

#include "resources-server/src/AnswerJson.h"
#include "resources-server/src/ReleaseLayout.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "updatemanager/release/JsonFile.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <vector>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
// Stored answers are the files named "latest" below an api/resources folder.
bool IsAnswerFile(const fs::path& root, const fs::directory_entry& entry)
{
    boost::system::error_code code;
    if (entry.path().filename() != ReleaseLayout::LatestTag ||
        !fs::is_regular_file(fs::symlink_status(entry.path(), code)))
        return false;
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    return relative.rfind("api/resources/", 0) == 0 ||
           (relative.rfind("channels/", 0) == 0 &&
            relative.find("/api/resources/") != std::string::npos);
}

std::vector<fs::path> AnswerFiles(const fs::path& root, std::string& error)
{
    std::vector<fs::path> files;
    boost::system::error_code code;
    fs::recursive_directory_iterator it(root, code);
    for (; !code && it != fs::recursive_directory_iterator(); it.increment(code))
        if (IsAnswerFile(root, *it))
            files.push_back(it->path());
    if (code)
        error = "cannot read the release folder " + root.string() + ": " + code.message();
    return files;
}

bool RewriteAnswer(const fs::path& path, const EntryChange& change, RewriteCount& count,
                   std::string& error)
{
    std::string text;
    std::vector<std::string> entries;
    if (!Platform::ReadRegularFile(path.string(), text, UpdateManager::MaximumJsonFileSize) ||
        !ReadEntries(text, entries, error))
    {
        error = "cannot read the answer " + path.string() + (error.empty() ? "" : ": " + error);
        return false;
    }
    int changedEntries = 0;
    for (std::string& entryText : entries)
    {
        boost::property_tree::ptree entry;
        UpdateManager::ParseJsonText(entryText, path.string(), entry);
        bool changed = false;
        if (!change(entry, changed, error))
            return false;
        if (!changed)
            continue;
        entryText = WriteEntry(entry);
        ++changedEntries;
    }
    if (changedEntries == 0)
        return true;
    if (!Platform::WriteFileAtomically(path, WriteAnswer(entries), error))
        return false;
    ++count.answers;
    count.entries += changedEntries;
    return true;
}
} // namespace

bool RewriteAnswers(const std::string& folder, const EntryChange& change, RewriteCount& count,
                    std::string& error)
{
    const fs::path root(folder);
    const std::vector<fs::path> files = AnswerFiles(root, error);
    if (!error.empty())
        return false;
    try
    {
        for (const fs::path& file : files)
            if (!RewriteAnswer(file, change, count, error))
                return false;
    }
    catch (const boost::property_tree::ptree_error& bad)
    {
        error = "an answer cannot be read: " + std::string(bad.what());
        return false;
    }
    return true;
}
} // namespace Quorvel::Tools
