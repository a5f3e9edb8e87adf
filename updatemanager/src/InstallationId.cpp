#include "updatemanager/src/InstallationId.h"

#include "updatemanager/release/Rollout.h"

#include "common/Paths.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <boost/filesystem/operations.hpp>

#include <openssl/rand.h>

#include <cstdio>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
constexpr size_t IdBytes = 16;

std::string ReadId(const fs::path& file)
{
    std::string text;
    if (!Platform::ReadRegularFile(file.string(), text, 256))
        return "";
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return IsInstallationId(text) ? text : "";
}

std::string DrawId()
{
    unsigned char bytes[IdBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return "";
    std::string id;
    for (unsigned char byte : bytes)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        id += digits;
    }
    return id;
}
} // namespace

std::string ReadOrDrawInstallationId(const fs::path& file, std::string& problem)
{
    if (file.empty())
    {
        problem = "there is no user state folder";
        return "";
    }
    if (std::string id = ReadId(file); !id.empty())
        return id;
    const std::string drawn = DrawId();
    if (drawn.empty())
    {
        problem = "no random bytes could be drawn";
        return "";
    }
    boost::system::error_code code;
    fs::create_directories(file.parent_path(), code);
    if (code)
    {
        problem = "the folder " + file.parent_path().string() + " cannot be made: " + code.message();
        return "";
    }
    if (!Platform::WriteFileAtomically(file, drawn + "\n", problem))
        return "";
    // Another updater may have written its own id meanwhile; the file decides.
    const std::string kept = ReadId(file);
    if (kept.empty())
        problem = "the file " + file.string() + " cannot be read back";
    return kept;
}

fs::path InstallationIdFile()
{
    std::string state;
    if (!GetUserStateFolder(state))
        return {};
    return fs::path(state) / "installation-id";
}
} // namespace Quorvel::UpdateManager
