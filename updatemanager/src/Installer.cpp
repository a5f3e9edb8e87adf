#include "Installer.h"

#include "JsonFile.h"

#include "DownloadVerification.h"
#include "Version.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/Zip/Decompress.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipLocalFileHeader.h>

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace
{
const char* const ConfirmSuffix = ".confirm";

// From the file name's last dot to its end; "" without a dot.
std::string OwnExtension(const fs::path& installerPath)
{
    const std::string name = installerPath.filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

int64_t RecordedSize(const fs::path& confirmPath)
{
    std::ifstream file(confirmPath.string());
    if (!file)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError, "Error reading confirm file " << confirmPath.string());
        return 0;
    }
    try
    {
        pt::ptree tree;
        ReadJsonFile(confirmPath.string(), tree);
        return tree.get<int64_t>("size", 0);
    }
    // A folder in the file's place opens but fails on reading with a stream error.
    catch (const std::exception& error)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Error reading confirm file " << confirmPath.string() << "(" << error.what() << ")");
        return 0;
    }
}

void RemoveConfirmFile(const fs::path& confirmPath)
{
    try
    {
        fs::remove(confirmPath);
    }
    catch (const fs::filesystem_error& error)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Failed to remove " << confirmPath.string() << "(" << error.what() << ")");
    }
}

std::string ErrnoText(const char* what)
{
    const int code = errno;
    if (code == 0)
        return what;
    return std::string(what) + " (" + std::strerror(code) + ")";
}

// Writes and closes the file itself, so that an error on the final flush (a
// full disk) is seen too; "" on success, else the reason.
std::string WriteWholeFile(const fs::path& path, const std::string& content)
{
    errno = 0;
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    if (!file)
        return ErrnoText("cannot open file");
    file << content;
    file.close();
    if (!file)
        return ErrnoText("write error");
    return "";
}

// A path as given, with a double quote added at either end where none is.
std::string QuotedProgram(const std::string& path)
{
    std::string quoted = path;
    if (quoted.empty() || quoted.front() != '"')
        quoted.insert(quoted.begin(), '"');
    if (quoted.back() != '"')
        quoted += '"';
    return quoted;
}

std::string UnquotedProgram(const std::string& path)
{
    std::string program = path;
    if (!program.empty() && program.front() == '"')
        program.erase(program.begin());
    if (!program.empty() && program.back() == '"')
        program.pop_back();
    return program;
}

// Runs `program` with the argument vector a Windows program would read from
// the command line made of `elements`.
bool RunAndSucceed(const std::string& program, const std::vector<std::string>& elements)
{
    std::string commandLine;
    for (const std::string& element : elements)
    {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += element;
    }
    return Platform::RunAndWait(program, Platform::SplitCommandLine(commandLine)).Succeeded();
}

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
        : Decompress(in, Poco::Path::forDirectory(target.string()), false, false)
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
    QUORVEL_LOG(LogCategories::Install, LogError, "Failed to unpack archive " << archivePath.string() << ": " << reason);
}
} // namespace

void Installer::Setup(const std::string& url, const fs::path& installerPath,
                      const fs::path& uninstallerPath, ProductStatus initialStatus,
                      const std::string& localVersion, const std::string& latestVersion,
                      const ProductKey& key)
{
    sku = key.sku;
    type = key.type;
    this->url = url;
    this->installerPath = installerPath;
    this->uninstallerPath = uninstallerPath;
    status = initialStatus;
    downloadedSize = 0;
    RefreshStatus(localVersion, latestVersion);
    initialized = true;
}

void Installer::RefreshStatus(const std::string& localVersion, const std::string& latestVersion)
{
    downloadedSize = 0;
    if (status == ProductStatus::DownloadInProgress)
        return;
    const uint64_t local = ParseVersion(localVersion);
    const uint64_t latest = ParseVersion(latestVersion);
    if (latest == 0)
    {
        status = ProductStatus::Unknown;
        return;
    }
    if (local >= latest)
    {
        status = ProductStatus::UpToDate;
        return;
    }

    const fs::path confirmPath = ConfirmPath();
    bool installerExists = false;
    bool confirmExists = false;
    try
    {
        installerExists = fs::exists(installerPath);
        confirmExists = fs::exists(confirmPath);
    }
    catch (const fs::filesystem_error& error)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogWarning, "Failed to check file existence. (" << error.what() << ")");
    }
    if (!installerExists)
    {
        status = ProductStatus::UpdateNeeded;
        return;
    }
    if (confirmExists)
    {
        const int64_t onDisk = FileSizeOrZero(installerPath);
        if (onDisk != 0 && RecordedSize(confirmPath) == onDisk)
        {
            status = ProductStatus::InstallerAvailable;
            return;
        }
        RemoveConfirmFile(confirmPath);
    }
    downloadedSize = FileSizeOrZero(installerPath);
    if (status != ProductStatus::DownloadInterrupted)
        status = ProductStatus::DownloadPaused;
}

void Installer::RunInstallJob()
{
    const std::string path = installerPath.string();
    QUORVEL_LOG(LogCategories::Install, LogInfo, "Run " << path << " " << arguments);
    progress = -1.0;
    running = true;
    try
    {
        if (!fs::exists(installerPath))
        {
            QUORVEL_LOG(LogCategories::Install, LogError, QuotedPath(path) << " does not exist");
            status = ProductStatus::UpdateNeeded;
        }
        else if (InstallerExtension(installerPath) == ".zip")
        {
            status = ExtractArchive(installerPath) ? ProductStatus::InstallComplete : ProductStatus::Error;
        }
        else
        {
            status = RunInstaller(path, silent) ? ProductStatus::InstallComplete : ProductStatus::Error;
        }
    }
    catch (const fs::filesystem_error& error)
    {
        // The status stays InstallInProgress: nothing was run.
        QUORVEL_LOG(LogCategories::Install, LogError, "Failed to run installer: " << error.what());
    }
    running = false;
}

bool Installer::RunInstaller(const std::string& path, bool silent)
{
    QUORVEL_LOG(LogCategories::Install, LogInfo, "Open" << (silent ? " silent" : "") << " installer " << path);
    std::vector<std::string> elements{QuotedProgram(path)};
    if (silent)
        elements.emplace_back("/VERYSILENT");
    if (!arguments.empty())
        elements.push_back(arguments);

    const std::string program = UnquotedProgram(path);
    // A downloaded file carries no execute permission.
    Platform::MakeOwnerExecutable(program);
    const bool succeeded = RunAndSucceed(program, elements);
    arguments.clear();
    return succeeded;
}

bool RunUninstaller(const std::string& path, bool silent)
{
    QUORVEL_LOG(LogCategories::Install, LogInfo, "Open" << (silent ? " silent" : "") << " uninstaller " << path);
    std::vector<std::string> elements{QuotedProgram(path)};
    if (silent)
        elements.emplace_back("/VERYSILENT");
    return RunAndSucceed(UnquotedProgram(path), elements);
}

bool Installer::ExtractArchive(const fs::path& archivePath)
{
    fs::path target = extractFolder.empty() ? archivePath.parent_path() : fs::path(extractFolder);
    if (target.empty())
        target = ".";
    std::ifstream in(archivePath.string(), std::ios::binary);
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

fs::path Installer::ConfirmPath() const
{
    return fs::path(installerPath.string() + ConfirmSuffix);
}

bool Installer::RecordDownload(const std::string& checksum, const std::string& extension)
{
    pt::ptree tree;
    tree.push_back(std::make_pair("size", pt::ptree(std::to_string(FileSizeOrZero(installerPath)))));
    tree.push_back(std::make_pair("checksum", pt::ptree(checksum.empty() ? ComputeFileMd5(installerPath) : checksum)));
    tree.push_back(std::make_pair("extension", pt::ptree(extension.empty() ? OwnExtension(installerPath) : extension)));
    std::ostringstream text;
    pt::write_json(text, tree, true);

    const fs::path confirmPath = ConfirmPath();
    const std::string failure = WriteWholeFile(confirmPath, text.str());
    if (failure.empty())
        return true;
    QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                "Failed to write confirm file " << confirmPath.string() << ": " << failure);
    return false;
}

std::string InstallerExtension(const fs::path& installerPath)
{
    const std::string own = OwnExtension(installerPath);
    std::ifstream file(installerPath.string() + ConfirmSuffix);
    if (!file)
        return own;
    try
    {
        pt::ptree tree;
        ReadJsonFile(installerPath.string() + ConfirmSuffix, tree);
        const std::string recorded = tree.get<std::string>("extension", "");
        return recorded.empty() ? own : recorded;
    }
    catch (const std::exception&)
    {
        return own;
    }
}
} // namespace Quorvel::UpdateManager
