#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Poco::Crypto
{
class DigestEngine;
}

namespace Quorvel::UpdateManager
{
// A digest fed piece by piece while a file is written, so that the file need
// not be read again once it is complete. One thread uses it. The algorithm is
// any name the TLS library's digest knows ("MD5", "SHA256").
class RunningDigest
{
public:
    explicit RunningDigest(const std::string& algorithm);
    ~RunningDigest();
    RunningDigest(const RunningDigest&) = delete;
    RunningDigest& operator=(const RunningDigest&) = delete;

    // Starts again from no bytes.
    void Reset();
    void Update(const char* data, size_t size);
    // Feeds the first `length` bytes of the file at `path` (the part of a
    // resumed download already on disk); false when fewer could be read.
    bool UpdateFromFile(const boost::filesystem::path& path, int64_t length);
    // The count of bytes fed since the last Reset.
    int64_t Size() const;
    // Lower-case hexadecimal digest of the bytes fed so far; the digest then
    // starts again from no bytes.
    std::string Finish();

private:
    std::unique_ptr<Poco::Crypto::DigestEngine> engine;
    int64_t size = 0;
};
} // namespace Quorvel::UpdateManager
