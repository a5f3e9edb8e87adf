#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>

namespace Quorvel::Platform
{
// The fixed part of a file's version resource, word by word as stored.
struct FixedFileInfo
{
    uint32_t structVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};

// Reads the fixed file information of the version resource (RT_VERSION,
// resource id 1, first language) of a PE image, 32-bit or 64-bit. False, and
// `out` untouched, for anything else: a file that is not a regular file or
// not a PE image, an image without a version resource or without its fixed
// part (signature 0xFEEF04BD), or a damaged image. The file is untrusted:
// nothing outside it is ever read. On Windows the system's version service
// (GetFileVersionInfoW, VerQueryValueW) reads it. Any thread.
bool ReadFixedFileInfo(const boost::filesystem::path& path, FixedFileInfo& out);

// The same over an image held in memory, by the reader written here.
bool ParseFixedFileInfo(const uint8_t* data, size_t size, FixedFileInfo& out);
} // namespace Quorvel::Platform
