#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// An installer's confirm file: beside the installer, named after it with
// ".confirm" added, a JSON object of string members "size", "checksum" and
// "extension" in that order. It says that the installer file is complete and
// how it is used. The Installer's ConfirmPath and RecordDownload forward here.
// User-interface thread, except InstallerExtension (install thread).

// installerPath + ".confirm".
boost::filesystem::path ConfirmPathFor(const boost::filesystem::path& installerPath);

// Records the installer file as complete, whole or not at all: its size, the
// checksum (its MD5 when "") and the extension (the name's own when "").
// False (logged) when the confirm file cannot be written; an old one is then
// left as it was.
bool WriteConfirmFile(const boost::filesystem::path& installerPath, const std::string& checksum,
                      const std::string& extension);

// The installer size the confirm file records; 0 (logged) when the file
// cannot be read, is not JSON or records none.
int64_t RecordedSize(const boost::filesystem::path& confirmPath);

// The installer checksum the confirm file records; "" when it records none
// or cannot be read.
std::string RecordedChecksum(const boost::filesystem::path& confirmPath);

// Whether the confirm file records the release an answer describes: its
// checksum equals `answerChecksum` (which must not be empty) and, when the
// answer gives a size (> 0), its recorded size equals it.
bool IsRecordedRelease(const boost::filesystem::path& confirmPath, int64_t answerSize,
                       const std::string& answerChecksum);

// The extension recorded in the installer's confirm file, else the file name's own.
std::string InstallerExtension(const boost::filesystem::path& installerPath);

// Removes a confirm file; a failure is logged and leaves it in place.
void RemoveConfirmFile(const boost::filesystem::path& confirmPath);
} // namespace Quorvel::UpdateManager
