#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// The file's size; 0 when it does not exist or the file system reports an error.
int64_t FileSizeOrZero(const boost::filesystem::path& path);

// MD5 of the file's bytes as 32 lower-case hex digits, read in 8192-byte
// chunks; "" when the file does not exist or cannot be checked. A file that
// exists but cannot be opened gives the digest of no bytes.
std::string ComputeFileMd5(const boost::filesystem::path& path);
} // namespace Quorvel::UpdateManager
