#include "updatemanager/src/ConfirmFile.h"

#include "updatemanager/src/DownloadVerification.h"
#include "updatemanager/src/Installer.h"
#include "updatemanager/release/JsonFile.h"
#include "updatemanager/src/PartialRecord.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace
{
const char* const ConfirmSuffix = ".confirm";

fs::path ConfirmPathFor(const fs::path& installerPath)
{
    return fs::path(installerPath.string() + ConfirmSuffix);
}

// From the file name's last dot to its end; "" without a dot.
std::string OwnExtension(const fs::path& installerPath)
{
    const std::string name = installerPath.filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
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
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    if (!file)
        return ErrnoText("cannot open file");
    file << content;
    file.close();
    if (!file)
        return ErrnoText("write error");
    return "";
}
} // namespace

int64_t RecordedSize(const fs::path& confirmPath)
{
    try
    {
        pt::ptree tree;
        ReadJsonFile(confirmPath, tree);
        return tree.get<int64_t>("size", 0);
    }
    // Missing, not a regular file (a FIFO would block the reader), or not JSON.
    catch (const std::exception& error)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Error reading confirm file " << confirmPath.string() << "(" << error.what() << ")");
        return 0;
    }
}

std::string RecordedChecksum(const fs::path& confirmPath)
{
    try
    {
        pt::ptree tree;
        ReadJsonFile(confirmPath.string(), tree);
        return tree.get<std::string>("checksum", "");
    }
    catch (const std::exception&)
    {
        return "";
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

fs::path Installer::ConfirmPath() const
{
    return ConfirmPathFor(installerPath);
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
    {
        // Complete and confirmed: nothing is left to resume.
        RemovePartialRecord(installerPath);
        return true;
    }
    QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                "Failed to write confirm file " << confirmPath.string() << ": " << failure);
    return false;
}

std::string InstallerExtension(const fs::path& installerPath)
{
    const std::string own = OwnExtension(installerPath);
    const fs::path confirmPath = ConfirmPathFor(installerPath);
    try
    {
        pt::ptree tree;
        ReadJsonFile(confirmPath, tree);
        const std::string recorded = tree.get<std::string>("extension", "");
        return recorded.empty() ? own : recorded;
    }
    catch (const std::exception&)
    {
        return own;
    }
}
} // namespace Quorvel::UpdateManager
