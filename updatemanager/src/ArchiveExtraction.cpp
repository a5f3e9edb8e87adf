#include "Installer.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "platform/PathText.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/Zip/Decompress.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipLocalFileHeader.h>

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <exception>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
using EntryError = std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>;

void LogSkippedEntry(const void*, EntryError& entry)
{
    QUORVEL_LOG(LogCategories::Install, LogError,
                "Skipped archive entry " << entry.first.getFileName() << ": " << entry.second);
}

// Poco's decompressor refuses unsafe file names itself but throws out of the
// whole archive for an unsafe folder name, and it writes through symbolic
// links that already exist in the target. This refuses both entry by entry.
class ContainedDecompress : public Poco::Zip::Decompress
{
public:
    ContainedDecompress(std::istream& in, const fs::path& target)
        : Decompress(in, Poco::Path::forDirectory(Platform::Utf8PathText(target)), false, false)
        , target(target)
    {
    }

    bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) override
    {
        const std::string refusal = Refusal(header.getFileName());
        if (refusal.empty())
            return Decompress::handleZipEntry(zipStream, header);
        EntryError entry(header, refusal);
        EError.notify(this, entry);
        return false; // the archive reader skips the entry's data
    }

private:
    std::string Refusal(const std::string& name) const
    {
        if (!Poco::Zip::ZipCommon::isValidPath(name))
            return "Illegal entry name";
        fs::path walked = target;
        std::istringstream parts(name);
        std::string part;
        while (std::getline(parts, part, '/'))
        {
            if (part.empty() || part == ".")
                continue;
            walked /= part;
            boost::system::error_code error;
            const fs::file_status status = fs::symlink_status(walked, error);
            if (status.type() == fs::symlink_file)
                return "Leads through the symbolic link " + walked.string();
            if (error || !fs::exists(status))
                break;
        }
        return "";
    }

    fs::path target;
};

bool StartsLikeEmptyArchive(std::istream& in)
{
    char signature[4] = {};
    in.read(signature, sizeof signature);
    const bool empty = in.gcount() == 4 && std::memcmp(signature, "PK\x05\x06", 4) == 0;
    in.clear();
    in.seekg(0);
    return empty;
}

// Poco stops silently at bytes it does not understand, so an archive counts as
// read only when its central directory names every entry that was found.
bool WasReadWhole(const Poco::Zip::ZipArchive& archive, bool emptyArchive)
{
    if (archive.headerBegin() == archive.headerEnd())
        return emptyArchive;
    std::set<std::string> listed;
    for (auto info = archive.fileInfoBegin(); info != archive.fileInfoEnd(); ++info)
        listed.insert(info->first);
    for (auto header = archive.headerBegin(); header != archive.headerEnd(); ++header)
    {
        if (listed.count(header->first) == 0)
            return false;
    }
    return true;
}

void LogUnreadableArchive(const fs::path& archivePath, const std::string& reason)
{
    QUORVEL_LOG(LogCategories::Install, LogError,
                "Failed to unpack archive " << archivePath.string() << ": " << reason);
}
} // namespace

bool Installer::ExtractArchive(const fs::path& archivePath)
{
    fs::path target = extractFolder.empty() ? archivePath.parent_path() : fs::path(extractFolder);
    if (target.empty())
        target = ".";
    std::ifstream in(archivePath.c_str(), std::ios::binary);
    if (!in)
        return false;
    const bool emptyArchive = StartsLikeEmptyArchive(in);
    try
    {
        ContainedDecompress decompress(in, target);
        decompress.EError += Poco::delegate(&LogSkippedEntry);
        const Poco::Zip::ZipArchive archive = decompress.decompressAllFiles();
        decompress.EError -= Poco::delegate(&LogSkippedEntry);
        if (!WasReadWhole(archive, emptyArchive))
        {
            LogUnreadableArchive(archivePath, "not a complete zip archive");
            return false;
        }
    }
    catch (const Poco::Exception& error)
    {
        LogUnreadableArchive(archivePath, error.displayText());
        return false;
    }
    catch (const std::exception& error)
    {
        LogUnreadableArchive(archivePath, error.what());
        return false;
    }
    return true;
}
} // namespace Quorvel::UpdateManager
