#include "updatemanager/src/ConfirmFile.h"

#include "updatemanager/src/DownloadVerification.h"
#include "updatemanager/src/HttpText.h"
#include "updatemanager/release/JsonFile.h"
#include "updatemanager/release/OwnFileNames.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "platform/AtomicFile.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <exception>
#include <sstream>
#include <utility>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace
{
// From the file name's last dot to its end; "" without a dot.
std::string OwnExtension(const fs::path& installerPath)
{
    const std::string name = installerPath.filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}
} // namespace

// Appends to the whole name instead of replacing the extension: "setup.run" gives
// "setup.run.confirm".
fs::path ConfirmPathFor(const fs::path& installerPath)
{
    return fs::path(installerPath.string() + ConfirmSuffix);
}

bool WriteConfirmFile(const fs::path& installerPath, const std::string& checksum,
                      const std::string& extension)
{
    pt::ptree tree;
    tree.push_back(std::make_pair("size", pt::ptree(std::to_string(FileSizeOrZero(installerPath)))));
    tree.push_back(std::make_pair("checksum", pt::ptree(checksum.empty() ? ComputeFileMd5(installerPath) : checksum)));
    tree.push_back(std::make_pair("extension", pt::ptree(extension.empty() ? OwnExtension(installerPath) : extension)));
    std::ostringstream text;
    pt::write_json(text, tree, true);

    const fs::path confirmPath = ConfirmPathFor(installerPath);
    std::string failure;
    if (Platform::WriteFileAtomically(confirmPath, text.str(), failure))
        return true;
    QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                "Failed to write confirm file " << confirmPath.string() << ": " << failure);
    return false;
}

int64_t RecordedSize(const fs::path& confirmPath)
{
    try
    {
        pt::ptree tree;
        ReadJsonFile(confirmPath, tree);
        const int64_t size = tree.get<int64_t>("size", 0);
        if (size >= 0)
            return size;
        // Only a tampered file holds one: no file has a size below zero.
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Error reading confirm file " << confirmPath.string() << "(negative size " << size
                                                  << ")");
        return 0;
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

bool IsRecordedRelease(const fs::path& confirmPath, int64_t answerSize,
                       const std::string& answerChecksum)
{
    // Compared as the download's check compares it: byte by byte.
    if (answerChecksum.empty() || RecordedChecksum(confirmPath) != answerChecksum)
        return false;
    return answerSize <= 0 || RecordedSize(confirmPath) == answerSize;
}

void RemoveConfirmFile(const fs::path& confirmPath)
{
    try
    {
        // A file that is already gone isn't an error: remove then returns false without throwing.
        fs::remove(confirmPath);
    }
    catch (const fs::filesystem_error& error)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Failed to remove " << confirmPath.string() << "(" << error.what() << ")");
    }
}

std::string InstallerExtension(const fs::path& installerPath)
{
    const std::string own = OwnExtension(installerPath);
    const fs::path confirmPath = ConfirmPathFor(installerPath);
    try
    {
        pt::ptree tree;
        ReadJsonFile(confirmPath, tree);
        // The file may have been changed by someone else than the updater.
        const std::string recorded = tree.get<std::string>("extension", "");
        return IsPlainExtension(recorded) ? recorded : own;
    }
    catch (const std::exception&)
    {
        return own;
    }
}
} // namespace Quorvel::UpdateManager
