#pragma once

#include <boost/filesystem/path.hpp>

#include <fstream>
#include <string>

namespace Quorvel::Tools
{
// A file that appears under its final name complete or not at all: it is
// written under a hidden temporary name in the same folder and renamed over
// the target by Commit. Readers of the target see the old or the new content,
// never a mixture. Dropped without Commit, the temporary file is removed.
class AtomicFile
{
public:
    explicit AtomicFile(boost::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file (exclusively) in the target's folder, which
    // must exist. False with the reason in `error`.
    bool Open(std::string& error);
    std::ofstream& Stream() { return stream; }
    // Flushes, closes and renames over the target. False with the reason.
    bool Commit(std::string& error);

private:
    boost::filesystem::path target;
    boost::filesystem::path temporary;
    std::ofstream stream;
    bool committed = false;
};
} // namespace Quorvel::Tools
