#include "updatemanager/src/VerifiedInstaller.h"

#include "updatemanager/src/DownloadVerification.h"
#include "updatemanager/release/OwnFileNames.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

#include <Poco/Random.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include <utility>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
const char* const Category = LogCategories::Install;

// cmd.exe reads %NAME% (and !NAME! with delayed expansion) as a variable even
// inside quotes when it runs a batch file, so a name from the server could
// change the command that runs.
bool HoldsVariableMarks(const std::string& text)
{
    return text.find_first_of("%!") != std::string::npos;
}

// The taken file's name: its own, unless it holds such marks; then a neutral
// one with its extension, which tells Windows how to run it.
fs::path RunName(const fs::path& installerPath)
{
    const fs::path name = installerPath.filename();
    if (!HoldsVariableMarks(name.string()))
        return name;
    const std::string extension = installerPath.extension().string();
    return "installer" + (HoldsVariableMarks(extension) ? std::string() : extension);
}
} // namespace

VerifiedInstaller::VerifiedInstaller(fs::path installerPath) : installerPath(std::move(installerPath)) {}

VerifiedInstaller::~VerifiedInstaller()
{
    boost::system::error_code error;
    if (!taken.empty() && fs::exists(taken, error))
    {
        // A hard link puts it back only where nothing else is now; a file
        // system without links gets it renamed back when the path is free.
        fs::create_hard_link(taken, installerPath, error);
        boost::system::error_code status;
        if (error && !fs::exists(fs::symlink_status(installerPath, status)))
            fs::rename(taken, installerPath, error);
        fs::remove(taken, error);
    }
    if (!folder.empty())
        fs::remove_all(folder, error);
}

void VerifiedInstaller::Discard()
{
    boost::system::error_code error;
    fs::remove(taken, error);
    taken.clear();
}

bool VerifiedInstaller::MakeFolder()
{
    Poco::Random random;
    random.seed();
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const fs::path candidate =
            installerPath.parent_path() / (RunFolderPrefix + std::to_string(random.next()));
        boost::system::error_code error;
        if (!fs::create_directory(candidate, error))
            continue;
        fs::permissions(candidate, fs::owner_all, error);
        if (error)
        {
            fs::remove(candidate, error);
            return false;
        }
        folder = candidate;
        return true;
    }
    return false;
}

VerifiedInstaller::Outcome VerifiedInstaller::Take(int64_t expectedSize,
                                                   const std::string& expectedChecksum)
{
    const std::string path = installerPath.string();
    if (!MakeFolder())
    {
        QUORVEL_LOG(Category, LogError, "Failed to make a private folder beside " << path);
        return Outcome::Missing;
    }
    boost::system::error_code error;
    const fs::path destination = folder / RunName(installerPath);
    fs::rename(installerPath, destination, error);
    if (error)
    {
        QUORVEL_LOG(Category, LogError, "Failed to take " << path << ": " << error.message());
        return Outcome::Missing;
    }
    taken = destination;

    const int64_t size = FileSizeOrZero(taken);
    const std::string checksum = expectedChecksum.empty() ? "" : ComputeFileMd5(taken);
    const bool sizeMatches = expectedSize <= 0 || size == expectedSize;
    const bool checksumMatches =
        expectedChecksum.empty() || boost::algorithm::iequals(checksum, expectedChecksum);
    if (sizeMatches && checksumMatches)
        return Outcome::Ready;
    QUORVEL_LOG(Category, LogError,
                path << " is not the file that was downloaded (" << size << " bytes, MD5 '"
                     << checksum << "'; expected " << expectedSize << " bytes, MD5 '"
                     << expectedChecksum << "'): not run, deleted");
    fs::remove(taken, error);
    taken.clear();
    return Outcome::Mismatch;
}
} // namespace Quorvel::UpdateManager
