#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::Tools
{
struct FileDigests
{
    int64_t size = 0;
    std::string md5;    // lower-case hexadecimal
    std::string sha256;
};

// Reads the file once for its size and both digests. False when it cannot be
// read to its end.
bool DigestFile(const boost::filesystem::path& file, FileDigests& digests);
} // namespace Quorvel::Tools
