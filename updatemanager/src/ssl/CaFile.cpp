#include "updatemanager/src/ssl/CaFile.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "platform/PathText.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/TemporaryFile.h>

#include <fstream>

namespace Poco::Quorvel
{
namespace
{
// Temporary names are predictable; a few taken ones in a row are bad luck,
// many mean someone is planting them.
constexpr int MaxNames = 16;
} // namespace

CaFile::CaFile(const std::string& folder, const std::vector<std::string>& lines)
{
    for (int attempt = 0; attempt < MaxNames && path.empty(); ++attempt)
    {
        // Poco reads paths as UTF-8; the folder is a narrow path of this system.
        const std::string name =
            Poco::TemporaryFile::tempName(::Quorvel::Platform::Utf8PathText(folder));
        QUORVEL_LOG(LogCategories::Init, LogDebug, "Writing the CA file " << name);
        if (Poco::File(name).createFile())
            path = name;
    }
    if (path.empty())
        throw Poco::FileExistsException("no free name for a CA file in the folder", folder);
    try
    {
        Write(lines);
    }
    catch (...)
    {
        Poco::File(path).remove();
        throw;
    }
}

CaFile::~CaFile()
{
    try
    {
        Poco::File(path).remove();
    }
    catch (const Poco::Exception& error)
    {
        QUORVEL_LOG(LogCategories::Init, LogWarning, "Cannot remove the CA file " << path << ": "
                                                                      << error.displayText());
    }
}

void CaFile::Write(const std::vector<std::string>& lines) const
{
    // The file exists and is ours: opening it cannot create anything else.
    // Poco opens the UTF-8 name it gave (wide on Windows).
    Poco::FileOutputStream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out)
        throw Poco::CreateFileException("Cannot open the CA file " + path);
    for (const std::string& line : lines)
        out << line << '\n';
    out.close();
    if (!out)
        throw Poco::WriteFileException("Cannot write the CA file " + path);
}
} // namespace Poco::Quorvel
