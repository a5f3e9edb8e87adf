#include "updatemanager/src/Installer.h"

#include "updatemanager/src/ZipDirectory.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/OutsideText.h"
#include "platform/AtomicFile.h"

#include <Poco/Exception.h>
#include <Poco/Zip/ParseCallback.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipFileInfo.h>
#include <Poco/Zip/ZipLocalFileHeader.h>
#include <Poco/Zip/ZipStream.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
// What the central directory says of an entry.
struct ListedEntry
{
    std::string name; // decoded, UTF-8
    uint64_t size = 0;
    // True only when a Unix host recorded a mode other than zero; otherwise mode and link mean
    // nothing and SetMode uses its default.
    bool unixModes = false;
    uint32_t mode = 0; // permission bits only
    bool link = false;
};

// By the name's bytes as stored, which the archive reader hands out.
using Listing = std::map<std::string, ListedEntry>;

// The type bits of a Unix mode: 0120777 masked with this gives 0120000, a symbolic link.
constexpr uint32_t UnixTypeMask = 0170000;
constexpr uint32_t UnixLink = 0120000;
constexpr uint32_t PermissionBits = 0777; // never setuid, setgid or sticky

// The central directory as read by ReadZipDirectory: the archive reader
// hands out neither decoded names, Unix modes nor zip64 sizes.
Listing ListEntries(const ZipDirectory& directory)
{
    Listing listing;
    for (const ZipDirectoryEntry& read : directory.entries)
    {
        ListedEntry entry;
        entry.name = read.name;
        entry.size = read.size;
        entry.unixModes = read.unixModes;
        entry.mode = read.mode & PermissionBits;
        entry.link = read.unixModes && (read.mode & UnixTypeMask) == UnixLink;
        listing[read.storedName] = entry;
    }
    return listing;
}

// Some Windows tools write '\' between the folders of a name.
std::string EntryPath(const std::string& name)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Unpacks entry by entry into the target. Each file is written whole beside
// its place and renamed into it (Platform::AtomicFile), so no link already in
// the target is followed; a name that leads through a symbolic link is refused. Every entry
// that is not unpacked is logged and counted.
class ArchiveUnpacker : public Poco::Zip::ParseCallback
{
public:
    // Keeps a reference to the listing, which must outlive the unpacker.
    ArchiveUnpacker(const fs::path& target, const Listing& listing)
        : target(target), listing(listing)
    {
    }

    bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) override
    {
        const auto listed = listing.find(header.getFileName());
        if (listed == listing.end())
        {
            Skip(header.getFileName(), "Not in the central directory");
            return false;
        }
        const std::string& name = listed->second.name;
        const std::string path = EntryPath(name);
        std::string refusal = Refusal(path);
        if (refusal.empty() && listed->second.link)
            refusal = "Symbolic links are not unpacked";
        if (refusal.empty())
            refusal = path.back() == '/' ? MakeFolder(path) : WriteFile(zipStream, header, path, listed);
        if (refusal == Consumed)
            return true;
        if (!refusal.empty())
            Skip(name, refusal);
        return false; // the archive reader moves on to the next entry itself
    }

    // Anything but 0 makes the whole extraction fail.
    size_t skipped = 0;

private:
    // WriteFile's result for success, distinct from "" (a folder was made and no data read) and
    // from a reason text. Only this one tells Poco that the entry's data has been consumed.
    static constexpr const char* Consumed = "\x01";

    void Skip(const std::string& name, const std::string& reason)
    {
        ++skipped;
        QUORVEL_LOG(LogCategories::Install, LogError, "Skipped archive entry " << EscapeOutsideText(name) << ": " << reason);
    }

    std::string Refusal(const std::string& path) const
    {
        if (path.empty() || !Poco::Zip::ZipCommon::isValidPath(path))
            return "Illegal entry name";
        fs::path walked = target;
        std::istringstream parts(path);
        std::string part;
        while (std::getline(parts, part, '/'))
        {
            if (part.empty() || part == ".")
                continue;
            if (part == "..")
                return "Illegal entry name";
            walked /= fs::path(part);
            boost::system::error_code error;
            const fs::file_status status = fs::symlink_status(walked, error);
            if (status.type() == fs::symlink_file)
                return "Leads through the symbolic link " + walked.string();
            if (error || !fs::exists(status))
                break;
        }
        return "";
    }

    std::string MakeFolder(const std::string& path) const
    {
        const fs::path folder = target / fs::path(path);
        boost::system::error_code error;
        fs::create_directories(folder, error);
        if (!fs::is_directory(folder))
            return "Failed to create the folder: " + error.message();
        return "";
    }

    std::string WriteFile(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header,
                          const std::string& path, Listing::const_iterator listed)
    {
        const fs::path destination = target / fs::path(path);
        boost::system::error_code error;
        fs::create_directories(destination.parent_path(), error);
        Platform::AtomicFile file(destination);
        std::string failure;
        if (!file.Open(failure))
            return "Failed to create a file in " + destination.parent_path().string();
        failure = CopyData(zipStream, header, file.Stream(), listed);
        if (!failure.empty())
            return failure;
        SetMode(file.TemporaryPath(), listed);
        if (!file.Commit(failure))
            return "Failed to put the file in place: " + failure;
        return Consumed;
    }

    // The entry's bytes, checked against its CRC and cut off past the size
    // the archive declared for it.
    std::string CopyData(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header,
                         std::ostream& out, Listing::const_iterator listed)
    {
        const uint64_t declared = listed != listing.end() ? listed->second.size : header.getUncompressedSize();
        try
        {
            Poco::Zip::ZipInputStream in(zipStream, header, false);
            char buffer[64 * 1024];
            uint64_t written = 0;
            while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            {
                written += static_cast<uint64_t>(in.gcount());
                if (written > declared)
                    return "Holds more than the " + std::to_string(declared) + " bytes it declares";
                out.write(buffer, in.gcount());
                if (!out)
                    return "Failed to write the file (disk full?)";
            }
            // What the system refuses shows now; the rename comes after.
            if (!out.flush())
                return "Failed to write the file (disk full?)";
            if (!in.crcValid())
                return "CRC mismatch";
            if (written != declared)
                return "Holds " + std::to_string(written) + " bytes, not the " + std::to_string(declared) + " it declares";
        }
        catch (const Poco::Exception& error)
        {
            return error.displayText();
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return "";
    }

    void SetMode(const fs::path& file, Listing::const_iterator listed) const
    {
        // A recorded mode keeps programs executable, such as 0755; without one the file gets 0644.
        const uint32_t mode = listed != listing.end() && listed->second.unixModes ? listed->second.mode : 0644;
        boost::system::error_code ignored;
        fs::permissions(file, static_cast<fs::perms>(mode), ignored);
    }

    fs::path target;
    const Listing& listing;
};

// An archive without entries starts directly with the end record, while others start with a local
// header. Rewinds the stream for the parse that follows.
bool StartsLikeEmptyArchive(std::istream& in)
{
    char signature[4] = {};
    in.read(signature, sizeof signature);
    const bool empty = in.gcount() == 4 && std::memcmp(signature, "PK\x05\x06", 4) == 0;
    // A file shorter than 4 bytes sets the fail flag, which would block the seek.
    in.clear();
    in.seekg(0);
    return empty;
}

// Poco stops silently at bytes it does not understand, so an archive counts as
// read only when its central directory names every entry that was found.
bool WasReadWhole(const Poco::Zip::ZipArchive& archive, bool emptyArchive)
{
    // Finding no entry is right only for an archive that is really empty; otherwise the bytes were
    // not understood.
    if (archive.headerBegin() == archive.headerEnd())
        return emptyArchive;
    // The directory stands at the end of the file, so a download that was cut off has entries that
    // are missing from it.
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

// Success means every entry of the directory is in the target as declared,
// whatever the archive reader skipped without a word.
std::string MissingEntry(const Listing& listing, const fs::path& target)
{
    for (const auto& listed : listing)
    {
        const ListedEntry& entry = listed.second;
        const std::string path = EntryPath(entry.name);
        const fs::path unpacked = target / fs::path(path);
        boost::system::error_code error;
        const fs::file_status status = fs::symlink_status(unpacked, error);
        if (path.back() == '/' ? status.type() == fs::directory_file
                               : status.type() == fs::regular_file &&
                                     fs::file_size(unpacked, error) == entry.size && !error)
            continue;
        return "entry " + EscapeOutsideText(entry.name) + " is not in " + target.string() +
               " as the archive declares it";
    }
    return "";
}

void LogUnreadableArchive(const fs::path& archivePath, const std::string& reason)
{
    QUORVEL_LOG(LogCategories::Install, LogError,
                "Failed to unpack archive " << archivePath.string() << ": " << reason);
}

// The declared sizes must fit the limit and the free space of the target.
std::string SizeRefusal(const Listing& listing, const fs::path& target)
{
    uint64_t total = 0;
    for (const auto& entry : listing)
    {
        // Zip64 sizes go up to 2^64 - 1: the sum is checked before it is made.
        if (entry.second.size > MaxUnpackedArchiveSize - total)
            return "it declares more than the limit of " + std::to_string(MaxUnpackedArchiveSize) +
                   " bytes";
        total += entry.second.size;
    }
    boost::system::error_code error;
    const fs::space_info space = fs::space(target, error);
    if (!error && total > space.available)
        return "it declares " + std::to_string(total) + " bytes and only " +
               std::to_string(space.available) + " are free";
    return "";
}
// The reason the archive was not unpacked whole into the target; "" once
// it was.
std::string UnpackWhole(std::istream& in, const fs::path& target)
{
    const bool emptyArchive = StartsLikeEmptyArchive(in);
    // Read first: the archive reader asserts on some of what this refuses.
    const ZipDirectory read = ReadZipDirectory(in);
    if (!read.refusal.empty())
        return read.refusal;
    in.clear();
    in.seekg(0);
    const Poco::Zip::ZipArchive directory(in);
    if (!WasReadWhole(directory, emptyArchive))
        return "not a complete zip archive";
    const Listing listing = ListEntries(read);
    boost::system::error_code error;
    fs::create_directories(target, error);
    const std::string tooLarge = SizeRefusal(listing, target);
    if (!tooLarge.empty())
        return tooLarge;
    in.clear();
    in.seekg(0);
    ArchiveUnpacker unpacker(target, listing);
    const Poco::Zip::ZipArchive archive(in, unpacker);
    if (unpacker.skipped != 0)
        return std::to_string(unpacker.skipped) + " entries were not unpacked";
    return MissingEntry(listing, target);
}
} // namespace

bool Installer::ExtractArchive(const fs::path& archivePath)
{
    return ExtractArchive(archivePath, archivePath);
}

bool Installer::ExtractArchive(const fs::path& archivePath, const fs::path& takenFrom)
{
    fs::path target = extractFolder.empty() ? takenFrom.parent_path() : fs::path(extractFolder);
    if (target.empty())
        target = ".";
    std::ifstream in(archivePath.c_str(), std::ios::binary);
    if (!in)
        return false;
    std::string refusal;
    try
    {
        refusal = UnpackWhole(in, target);
    }
    catch (const Poco::Exception& error)
    {
        refusal = error.displayText();
    }
    catch (const std::exception& error)
    {
        refusal = error.what();
    }
    if (refusal.empty())
        return true;
    LogUnreadableArchive(takenFrom, refusal);
    return false;
}
} // namespace Quorvel::UpdateManager
