#include "resources-server/src/NewFolders.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
NewFolders::~NewFolders()
{
    if (kept)
        return;
    boost::system::error_code ignored;
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder)
        if (fs::is_empty(*folder, ignored))
            fs::remove(*folder, ignored);
}

bool NewFolders::Create(const fs::path& folder, std::string& error)
{
    std::vector<fs::path> missing;
    boost::system::error_code code;
    for (fs::path level = folder; !level.empty() && !fs::exists(level, code);
         level = level.parent_path())
        missing.push_back(level);
    for (auto level = missing.rbegin(); level != missing.rend(); ++level)
    {
        bool made = false;
        if (!CreateNew(*level, made, error))
            return false;
    }
    if (!fs::is_directory(folder, code))
    {
        error = "cannot create folder " + folder.string() + ": a file has its name";
        return false;
    }
    return true;
}

bool NewFolders::CreateNew(const fs::path& folder, bool& made, std::string& error)
{
    boost::system::error_code code;
    made = fs::create_directory(folder, code);
    if (code)
    {
        error = "cannot create folder " + folder.string() + ": " + code.message();
        return false;
    }
    if (made)
        created.push_back(folder);
    return true;
}
} // namespace Quorvel::Tools
