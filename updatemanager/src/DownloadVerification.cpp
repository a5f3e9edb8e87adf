#include "updatemanager/src/DownloadVerification.h"

#include <Poco/Crypto/DigestEngine.h>
#include <Poco/DigestEngine.h>

#include <boost/filesystem/operations.hpp>

#include <fstream>

namespace Quorvel::UpdateManager
{
int64_t FileSizeOrZero(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    if (!boost::filesystem::exists(path, error) || error)
        return 0;
    const boost::uintmax_t size = boost::filesystem::file_size(path, error);
    // Also covers a folder, for which file_size sets an error.
    return error ? 0 : static_cast<int64_t>(size);
}

std::string ComputeFileMd5(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    if (!boost::filesystem::exists(path, error) || error)
        return "";

    // OpenSSL's MD5 runs at md5sum's speed; Poco's own engine is slower.
    Poco::Crypto::DigestEngine digest("MD5");
    std::ifstream file(path.c_str(), std::ios::binary);
    char buffer[8192];
    while (file)
    {
        file.read(buffer, sizeof buffer);
        const std::streamsize count = file.gcount();
        if (count <= 0)
            break;
        digest.update(buffer, static_cast<size_t>(count));
    }
    return Poco::DigestEngine::digestToHex(digest.digest());
}
} // namespace Quorvel::UpdateManager
