#include "updatemanager/src/DownloadFileName.h"

#include "updatemanager/release/OwnFileNames.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>

namespace Quorvel::UpdateManager
{
namespace
{
bool IsRefusedCharacter(unsigned char c)
{
    static const std::string reserved = "/\\:<>\"|?*";
    return c < 0x20 || c == 0x7F || reserved.find(static_cast<char>(c)) != std::string::npos;
}

// Windows opens the device for its name whatever extension follows, and
// ignores blanks before the extension ("nul .txt" is NUL too).
bool IsDeviceName(const std::string& name)
{
    std::string stem = name.substr(0, name.find('.'));
    stem.erase(stem.find_last_not_of(' ') + 1);
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}
} // namespace

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name.size() > MaxDownloadNameBytes || name == "." || name == "..")
        return false;
    if (std::any_of(name.begin(), name.end(), [](char c) { return IsRefusedCharacter(c); }))
        return false;
    if (name.back() == '.' || name.back() == ' ')
        return false;
    return Platform::IsValidUtf8(name) && !IsDeviceName(name);
}

std::string DownloadFileNameFromUrl(const std::string& url)
{
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return IsPlainFileName(name) && !IsUpdaterOwnFileName(name) ? name : std::string();
}
} // namespace Quorvel::UpdateManager
