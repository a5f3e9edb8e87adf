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

// Writes one small file of the folder whole; false with a log line.
bool WriteMark(const fs::path& folder, const fs::path& path, const std::string& value,
               const std::string& what)
{
    std::string error = "no user state folder";
    boost::system::error_code code;
    if (!folder.empty())
    {
        fs::create_directories(folder, code);
        error = code.message();
    }
    if (!folder.empty() && !code && Platform::WriteFileAtomically(path, value + "\n", error))
    {
        QUORVEL_LOG(Category, LogInfo, what << " remembered: " << value);
        return true;
    }
    QUORVEL_LOG(Category, LogError, "Could not remember " << what << " " << value << ": " << error);
    return false;
}

// The file's one line; "" when it is missing or unreadable.
std::string ReadMark(const fs::path& path)
{
    std::string text;
    if (path.empty() || !Platform::ReadRegularFile(path.string(), text, 256))
        return "";
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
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
    const std::string text = ReadMark(MarkPath(key, channel));
    return ParseVersion(text) != 0 ? text : "";
}

bool HighWaterMarks::Record(const ProductKey& key, const std::string& channel,
                            const std::string& version, bool downgrade) const
{
    const std::string current = Read(key, channel);
    if (!downgrade && !current.empty() && ParseVersion(version) <= ParseVersion(current))
        return true;
    return WriteMark(folder, MarkPath(key, channel), version,
                     "Installed version of " + key.sku + " (" + key.type + ")");
}

uint64_t HighWaterMarks::ReadKeysVersion() const
{
    const std::string text = folder.empty() ? "" : ReadMark(folder / "keys-version");
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoull(text);
}

bool HighWaterMarks::RecordKeysVersion(uint64_t version) const
{
    if (version <= ReadKeysVersion())
        return true;
    return WriteMark(folder, folder / "keys-version", std::to_string(version),
                     "Keys statement version");
}

fs::path HighWaterFolder()
{
    std::string state;
    if (!GetUserStateFolder(state))
        return {};
    return fs::path(state) / "high-water";
}
} // namespace Quorvel::UpdateManager
