#include "platform/RegularFile.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>

namespace Quorvel::Platform
{
bool ReadRegularFile(const std::string& path, std::string& out, uint64_t maxSize)
{
    out.clear();
    // Pipes and devices do not stand in the file system's folders here; the
    // type test turns folders and device names away.
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(path, error) ||
        boost::filesystem::file_size(path, error) > maxSize || error)
        return false;
    std::ifstream file(path, std::ios::binary);
    char buffer[64 * 1024];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
    {
        if (out.size() + static_cast<size_t>(file.gcount()) > maxSize)
        {
            out.clear();
            return false;
        }
        out.append(buffer, static_cast<size_t>(file.gcount()));
    }
    if (file.bad() || !file.eof())
    {
        out.clear();
        return false;
    }
    return true;
}
} // namespace Quorvel::Platform
