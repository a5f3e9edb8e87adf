#include "updatemanager/src/ReleaseNotesPage.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8.h"

#include <boost/filesystem/operations.hpp>

#include <string>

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
    // Text mode, as for any text file of the platform; written whole, so the
    // window never shows half a page.
    Platform::AtomicFile page(file, Platform::AtomicFile::Mode::Text);
    std::string failure;
    if (!page.Open(failure))
    {
        LogPageError("cannot open " + file.string(), targetFolder);
        return "";
    }
    page.Stream() << PageStyle << "\n\n" << notes;
    if (!page.Commit(failure))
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
    if (!Platform::IsValidUtf8(notes))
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
