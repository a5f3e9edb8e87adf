#include "updatemanager/src/HighWaterMark.h"

#include "updatemanager/release/Version.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <utility>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
const char* const Category = LogCategories::UpdateManager;

// SKUs, types and channels come from the command line and the scanner's
// file: anything but a plain name character is escaped, so each part is one
// file-name word and "_" between them cannot be mistaken.
std::string FileWord(const std::string& text)
{
    std::string word;
    for (unsigned char c : text)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
        if (plain)
        {
            word += static_cast<char>(c);
            continue;
        }
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        word += escaped;
    }
    return word;
}
} // namespace

HighWaterMarks::HighWaterMarks(fs::path folder) : folder(std::move(folder)) {}

fs::path HighWaterMarks::MarkPath(const ProductKey& key, const std::string& channel) const
{
    return folder / (FileWord(key.type) + "_" + FileWord(key.sku) + "_" + FileWord(channel));
}

std::string HighWaterMarks::Read(const ProductKey& key, const std::string& channel) const
{
    if (folder.empty())
        return "";
    std::string text;
    if (!Platform::ReadRegularFile(MarkPath(key, channel).string(), text, 256))
        return "";
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return ParseVersion(text) != 0 ? text : "";
}

bool HighWaterMarks::Record(const ProductKey& key, const std::string& channel,
                            const std::string& version, bool downgrade) const
{
    const std::string current = Read(key, channel);
    if (!downgrade && !current.empty() && ParseVersion(version) <= ParseVersion(current))
        return true;
    std::string error = "no user state folder";
    boost::system::error_code code;
    if (!folder.empty())
    {
        fs::create_directories(folder, code);
        error = code.message();
    }
    if (!folder.empty() && !code &&
        Platform::WriteFileAtomically(MarkPath(key, channel), version + "\n", error))
    {
        QUORVEL_LOG(Category, LogInfo,
                    "Installed version of " << key.sku << " (" << key.type << ") remembered: "
                                            << version);
        return true;
    }
    QUORVEL_LOG(Category, LogError,
                "Could not remember the installed version " << version << " of " << key.sku
                                                            << ": " << error);
    return false;
}

fs::path HighWaterFolder()
{
    std::string state;
    if (!GetUserStateFolder(state))
        return {};
    return fs::path(state) / "high-water";
}
} // namespace Quorvel::UpdateManager
