#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// The side file of a partial download, `<installer>.partial` beside the
// installer: what the partial bytes were fetched for (the resources answer's
// URL, size and checksum) and the server's validator of the resource (its
// ETag, else its Last-Modified date; empty when it gave neither). A resume
// trusts the partial file only through this record. Written on the download
// worker, removed when the confirm file is written or the download is
// cancelled.
struct PartialRecord
{
    std::string url;
    int64_t size = 0;
    std::string checksum;
    std::string validator;

    // Whether the bytes on disk were fetched for this same answer.
    bool IsFor(const std::string& answerUrl, int64_t answerSize,
               const std::string& answerChecksum) const;
};

boost::filesystem::path PartialRecordPath(const boost::filesystem::path& installerPath);

// False when there is no side file or it cannot be read as a record.
bool ReadPartialRecord(const boost::filesystem::path& installerPath, PartialRecord& record);

// Writes the side file whole or not at all (Platform::AtomicFile), so a reader
// sees the old record or the new one. "" on success, else the reason.
std::string WritePartialRecord(const boost::filesystem::path& installerPath,
                               const PartialRecord& record);

// A missing side file is no error; a failure to remove one is logged.
void RemovePartialRecord(const boost::filesystem::path& installerPath);
} // namespace Quorvel::UpdateManager
