#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::Platform
{
// A file the updater keeps in its own folder, opened for reading and writing
// as raw bytes and never through a link someone planted at its name: POSIX
// opens with O_NOFOLLOW, Windows opens the reparse point itself and refuses
// it. Anything but a regular file (a folder, a FIFO, a device) is refused
// too, without blocking on it. `create`: a missing file is made (the umask
// decides its modes). A C run-time file descriptor that the caller owns, or
// -1 with the reason in `error`. Any thread.
int OpenOwnFile(const boost::filesystem::path& path, bool create, std::string& error);

// Creates a file that did not exist, for writing, readable and writable by
// its owner alone from the start. A C run-time file descriptor that the
// caller owns, or -1 with the reason in `error`. Any thread.
int CreatePrivateFile(const boost::filesystem::path& path, std::string& error);
// Cuts or extends the open file to `size` bytes. False with the reason.
bool ResizeOwnFile(int descriptor, int64_t size, std::string& error);
} // namespace Quorvel::Platform
