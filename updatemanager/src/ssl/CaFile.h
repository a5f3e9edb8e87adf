#pragma once

#include <string>
#include <vector>

namespace Poco::Quorvel
{
// A CA certificate file for the TLS set-up, removed again with the object.
// It is created exclusively under a fresh temporary name in `folder` (empty:
// the system's temporary folder), taking a new name while one is taken, so a
// file or link planted at a predictable name is neither written through nor
// removed. Throws a Poco::Exception when no file can be made and written.
class CaFile
{
public:
    CaFile(const std::string& folder, const std::vector<std::string>& lines);
    ~CaFile();
    CaFile(const CaFile&) = delete;
    CaFile& operator=(const CaFile&) = delete;

    const std::string& Path() const { return path; }

private:
    void Write(const std::vector<std::string>& lines) const;

    std::string path;
};
} // namespace Poco::Quorvel
