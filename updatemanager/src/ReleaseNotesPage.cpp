#include "ReleaseNotesPage.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>

namespace Quorvel::UpdateManager
{
namespace
{
namespace fs = boost::filesystem;

const char* const LogPrefix = "Quorvel::UpdateManager::ProductDescription::AddResourceServerInfo";

const char* const PageStyle =
    "<style type=\"text/css\"> \n"
    "h1, h2, h3, ul, li,html,p{font-family:Arial, Helvetica, sans-serif; } \n"
    "li{font-size:18px;} \n"
    "h3{font-size:20px;}\n"
    "html{background-color:#f7f7f7;}\n"
    "p{font-size:18px;}\n"
    "</style>";

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed sequence starting at `i` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF); 0 when it is malformed.
size_t SequenceLength(const std::string& text, size_t i)
{
    const auto at = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || i + length > text.size())
        return 0;
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (size_t k = i + 2; k < i + length; ++k)
        if (!IsContinuation(at(k)))
            return 0;
    return length;
}

bool IsValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const size_t length = SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// U+2018, U+2019, U+201C and U+201D are E2 80 98/99/9C/9D in UTF-8; in valid
// UTF-8 that byte pattern cannot start inside another character.
std::string StraightenQuotes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80')
        {
            const char third = text[i + 2];
            if (third == '\x98' || third == '\x99' || third == '\x9C' || third == '\x9D')
            {
                out += third == '\x98' || third == '\x99' ? '\'' : '"';
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void LogPageError(const std::string& errorText, const std::string& targetFolder)
{
    QUORVEL_LOG(LogCategories::Description, LogError,
                LogPrefix << errorText << "\n[LOG] ## dest_dir = " << targetFolder);
}

// Throws fs::filesystem_error for a failing file-system query.
std::string WritePage(const std::string& targetFolder, const std::string& fileName,
                      const std::string& notes)
{
    const fs::path folder(targetFolder);
    const fs::path parent = folder.parent_path();
    if (parent.empty() || !fs::exists(parent))
        return "";
    if (!fs::exists(folder))
        fs::create_directory(folder);

    const fs::path file = folder / fileName;
    // Text mode, as for any text file of the platform.
    std::ofstream page(file.string(), std::ios::out | std::ios::trunc);
    if (!page)
    {
        LogPageError("cannot open " + file.string(), targetFolder);
        return "";
    }
    page << PageStyle << "\n\n" << notes;
    page.close();
    if (!page)
    {
        LogPageError("cannot write " + file.string(), targetFolder);
        return "";
    }
    return "file://" + fs::absolute(file).string();
}
} // namespace

std::string WriteReleaseNotesPage(const std::string& resourcesFolder, const std::string& type,
                                  const std::string& sku, const std::string& notes)
{
    if (notes.empty())
        return "";
    const std::string targetFolder = resourcesFolder + "temp";
    if (!IsValidUtf8(notes))
    {
        LogPageError("release notes are not valid UTF-8", targetFolder);
        return "";
    }
    try
    {
        return WritePage(targetFolder, type + "_" + sku + ".html", StraightenQuotes(notes));
    }
    catch (const fs::filesystem_error& error)
    {
        LogPageError(error.what(), targetFolder);
        return "";
    }
}
} // namespace Quorvel::UpdateManager
