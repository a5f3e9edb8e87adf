#include "updatemanager/src/Installer.h"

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
    uint64_t size = 0;
    bool unixModes = false;
    uint32_t mode = 0; // permission bits only
    bool link = false;
};

using Listing = std::map<std::string, ListedEntry>;

constexpr uint32_t UnixTypeMask = 0170000;
constexpr uint32_t UnixLink = 0120000;
constexpr uint32_t PermissionBits = 0777; // never setuid, setgid or sticky

uint32_t Get16(const std::string& bytes, size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t Get32(const std::string& bytes, size_t at)
{
    return Get16(bytes, at) | (Get16(bytes, at + 2) << 16);
}

// The Unix modes (upper half of the external attributes) that the central
// directory records for entries made on Unix, by name. Poco reads them but
// does not hand them out, so the directory is walked here once more.
std::map<std::string, uint32_t> ReadUnixModes(std::istream& in)
{
    std::map<std::string, uint32_t> modes;
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // The end record (22 bytes) follows the directory; a comment of up to 64 KiB may follow it.
    const std::streamoff tailLength = std::min<std::streamoff>(length, 22 + 0xFFFF);
    std::string tail(static_cast<size_t>(tailLength), '\0');
    in.seekg(length - tailLength);
    if (!in.read(&tail[0], tailLength))
        return modes;
    const size_t end = tail.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > tail.size())
        return modes;
    const uint32_t directorySize = Get32(tail, end + 12);
    const uint32_t directoryOffset = Get32(tail, end + 16);
    if (directoryOffset == 0xFFFFFFFFu || std::streamoff(directoryOffset) + directorySize > length)
        return modes;
    std::string directory(directorySize, '\0');
    in.seekg(directoryOffset);
    if (!in.read(&directory[0], directorySize))
        return modes;
    for (size_t at = 0; at + 46 <= directory.size() && Get32(directory, at) == 0x02014b50;)
    {
        const uint32_t hostSystem = Get16(directory, at + 4) >> 8;
        const size_t nameLength = Get16(directory, at + 28);
        const size_t rest = nameLength + Get16(directory, at + 30) + Get16(directory, at + 32);
        if (at + 46 + rest > directory.size())
            break;
        if (hostSystem == Poco::Zip::ZipCommon::HS_UNIX)
            modes[directory.substr(at + 46, nameLength)] = Get32(directory, at + 38) >> 16;
        at += 46 + rest;
    }
    return modes;
}

Listing ListEntries(const Poco::Zip::ZipArchive& archive, std::istream& in)
{
    const std::map<std::string, uint32_t> modes = ReadUnixModes(in);
    Listing listing;
    for (auto info = archive.fileInfoBegin(); info != archive.fileInfoEnd(); ++info)
    {
        ListedEntry entry;
        entry.size = info->second.getUncompressedSize();
        const auto mode = modes.find(info->first);
        entry.unixModes = mode != modes.end() && mode->second != 0;
        entry.mode = entry.unixModes ? (mode->second & PermissionBits) : 0;
        entry.link = entry.unixModes && (mode->second & UnixTypeMask) == UnixLink;
        listing[info->first] = entry;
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
    ArchiveUnpacker(const fs::path& target, const Listing& listing)
        : target(target), listing(listing)
    {
    }

    bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) override
    {
        const std::string& name = header.getFileName();
        const std::string path = EntryPath(name);
        std::string refusal = Refusal(path);
        const auto listed = listing.find(name);
        if (refusal.empty() && listed != listing.end() && listed->second.link)
            refusal = "Symbolic links are not unpacked";
        if (refusal.empty())
            refusal = path.back() == '/' ? MakeFolder(path) : WriteFile(zipStream, header, path, listed);
        if (refusal == Consumed)
            return true;
        if (!refusal.empty())
            Skip(name, refusal);
        return false; // the archive reader moves on to the next entry itself
    }

    size_t skipped = 0;

private:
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

    std::string MakeFolder(const std::string& path) const
    {
        boost::system::error_code error;
        fs::create_directories(target / path, error);
        if (!fs::is_directory(target / path))
            return "Failed to create the folder: " + error.message();
        return "";
    }

    std::string WriteFile(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header,
                          const std::string& path, Listing::const_iterator listed)
    {
        const fs::path destination = target / path;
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
        const uint32_t mode = listed != listing.end() && listed->second.unixModes ? listed->second.mode : 0644;
        boost::system::error_code ignored;
        fs::permissions(file, static_cast<fs::perms>(mode), ignored);
    }

    fs::path target;
    const Listing& listing;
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

// The declared sizes must fit the limit and the free space of the target.
std::string SizeRefusal(const Listing& listing, const fs::path& target)
{
    uint64_t total = 0;
    for (const auto& entry : listing)
        total += entry.second.size;
    if (total > MaxUnpackedArchiveSize)
        return "it declares " + std::to_string(total) + " bytes, more than the limit of " +
               std::to_string(MaxUnpackedArchiveSize);
    boost::system::error_code error;
    const fs::space_info space = fs::space(target, error);
    if (!error && total > space.available)
        return "it declares " + std::to_string(total) + " bytes and only " +
               std::to_string(space.available) + " are free";
    return "";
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
    const bool emptyArchive = StartsLikeEmptyArchive(in);
    try
    {
        const Poco::Zip::ZipArchive directory(in);
        if (!WasReadWhole(directory, emptyArchive))
        {
            LogUnreadableArchive(takenFrom, "not a complete zip archive");
            return false;
        }
        const Listing listing = ListEntries(directory, in);
        boost::system::error_code error;
        fs::create_directories(target, error);
        const std::string tooLarge = SizeRefusal(listing, target);
        if (!tooLarge.empty())
        {
            LogUnreadableArchive(takenFrom, tooLarge);
            return false;
        }
        in.clear();
        in.seekg(0);
        ArchiveUnpacker unpacker(target, listing);
        const Poco::Zip::ZipArchive archive(in, unpacker);
        if (unpacker.skipped != 0)
        {
            LogUnreadableArchive(takenFrom, std::to_string(unpacker.skipped) + " entries were not unpacked");
            return false;
        }
    }
    catch (const Poco::Exception& error)
    {
        LogUnreadableArchive(takenFrom, error.displayText());
        return false;
    }
    catch (const std::exception& error)
    {
        LogUnreadableArchive(takenFrom, error.what());
        return false;
    }
    return true;
}
} // namespace Quorvel::UpdateManager
