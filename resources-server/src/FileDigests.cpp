#include "resources-server/src/FileDigests.h"

#include <Poco/Crypto/DigestEngine.h>

#include <fstream>

namespace Quorvel::Tools
{
bool DigestFile(const boost::filesystem::path& file, FileDigests& digests)
{
    std::ifstream in(file.c_str(), std::ios::binary);
    if (!in)
        return false;
    Poco::Crypto::DigestEngine md5("MD5");
    Poco::Crypto::DigestEngine sha256("SHA256");
    char buffer[65536];
    digests.size = 0;
    while (in)
    {
        in.read(buffer, sizeof buffer);
        const std::streamsize count = in.gcount();
        if (count <= 0)
            break;
        md5.update(buffer, static_cast<unsigned>(count));
        sha256.update(buffer, static_cast<unsigned>(count));
        digests.size += count;
    }
    if (in.bad())
        return false;
    digests.md5 = Poco::DigestEngine::digestToHex(md5.digest());
    digests.sha256 = Poco::DigestEngine::digestToHex(sha256.digest());
    return true;
}
} // namespace Quorvel::Tools
