#pragma once

#include <boost/filesystem/path.hpp>

#include <fstream>
#include <string>

namespace Quorvel::Platform
{
// A file that appears under its final name complete or not at all: it is
// written under a hidden temporary name in the same folder and renamed over
// the target by Commit. Readers of the target see the old or the new content,
// never a mixture; a failed write leaves the old content in place. Dropped
// without Commit, the temporary file is removed. Whatever stood under the
// target's name (a symbolic link too) is replaced, never written through.
// One thread at a time.
class AtomicFile
{
public:
    // Text turns "\n" into the platform's line end; Binary writes bytes as given.
    enum class Mode
    {
        Binary,
        Text,
    };

    explicit AtomicFile(boost::filesystem::path target, Mode mode = Mode::Binary);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file (exclusively) in the target's folder, which
    // must exist. False with the reason in `error`.
    bool Open(std::string& error);
    std::ofstream& Stream() { return stream; }
    // The file being written, for a caller that sets its permissions before
    // Commit; empty until Open succeeds.
    const boost::filesystem::path& TemporaryPath() const { return temporary; }
    // Flushes, closes and renames over the target. False with the reason; the
    // target is then as it was.
    bool Commit(std::string& error);

private:
    // Creates an empty file that did not exist (posix/, windows/).
    static bool CreateExclusively(const boost::filesystem::path& path, std::string& error);

    boost::filesystem::path target;
    Mode mode;
    boost::filesystem::path temporary;
    std::ofstream stream;
    bool committed = false;
};

// Writes `content` whole as the file `target` or not at all (AtomicFile).
// False with the reason in `error`.
bool WriteFileAtomically(const boost::filesystem::path& target, const std::string& content,
                         std::string& error, AtomicFile::Mode mode = AtomicFile::Mode::Binary);
} // namespace Quorvel::Platform
