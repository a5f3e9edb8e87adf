#include "updatemanager/src/PartialRecord.h"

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

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

// The validator takes no part in the comparison, so a record whose validator is empty can still
// match.
bool PartialRecord::IsFor(const std::string& answerUrl, int64_t answerSize,
                          const std::string& answerChecksum) const
{
    return url == answerUrl && size == answerSize && checksum == answerChecksum;
}

fs::path PartialRecordPath(const fs::path& installerPath)
{
    return fs::path(installerPath.string() + PartialRecordSuffix);
}

bool ReadPartialRecord(const fs::path& installerPath, PartialRecord& record)
{
    const std::string path = PartialRecordPath(installerPath).string();
    boost::system::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    try
    {
        pt::ptree tree;
        ReadJsonFile(path, tree);
        // Filled separately so that a missing or malformed key, which throws, leaves the caller's
        // record untouched.
        PartialRecord read;
        read.url = tree.get<std::string>("url");
        read.size = tree.get<int64_t>("size");
        read.checksum = tree.get<std::string>("checksum");
        // The key must exist but may hold an empty string, which WritePartialRecord stores when
        // there is no validator.
        read.validator = tree.get<std::string>("validator");
        record = read;
        return true;
    }
    catch (const std::exception& failure)
    {
        QUORVEL_LOG(LogCategories::Download, LogWarning,
                    "Unreadable side file " << path << " (" << failure.what() << ")");
        return false;
    }
}

std::string WritePartialRecord(const fs::path& installerPath, const PartialRecord& record)
{
    pt::ptree tree;
    tree.put("url", record.url);
    tree.put("size", record.size);
    tree.put("checksum", record.checksum);
    tree.put("validator", record.validator);
    std::ostringstream text;
    pt::write_json(text, tree, true);

    std::string failure;
    return Platform::WriteFileAtomically(PartialRecordPath(installerPath), text.str(), failure)
               ? ""
               : failure;
}

void RemovePartialRecord(const fs::path& installerPath)
{
    const fs::path path = PartialRecordPath(installerPath);
    boost::system::error_code error;
    fs::remove(path, error);
    if (error)
        QUORVEL_LOG(LogCategories::Download, LogError,
                    "Failed to remove " << path.string() << " (" << error.message() << ")");
}
} // namespace Quorvel::UpdateManager
