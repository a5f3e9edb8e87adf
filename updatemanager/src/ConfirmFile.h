#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// The reading side of an installer's confirm file, for the completion check;
// Installer::ConfirmPath, RecordDownload and InstallerExtension (Installer.h)
// are the rest of it.

// The installer size the confirm file records; 0 (logged) when the file
// cannot be read, is not JSON or records none.
int64_t RecordedSize(const boost::filesystem::path& confirmPath);
// The installer MD5 the confirm file records; "" when it records none or
// cannot be read.
std::string RecordedChecksum(const boost::filesystem::path& confirmPath);

// The installer checksum the confirm file records; "" when it records none
// or cannot be read.
std::string RecordedChecksum(const boost::filesystem::path& confirmPath);

// Removes a confirm file; a failure is logged and leaves it in place.
void RemoveConfirmFile(const boost::filesystem::path& confirmPath);
} // namespace Quorvel::UpdateManager
