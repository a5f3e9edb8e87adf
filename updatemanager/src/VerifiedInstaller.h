#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// An installer file taken out of reach before it is run: moved into a folder
// of its own beside it (a new name, owner-only), checked there, run from
// there, and put back afterwards. It keeps its file name unless that holds
// '%' or '!', which cmd.exe would expand; then it runs as "installer" with
// its extension. Whatever replaces the file at its old path
// in the meantime (a second updater, any local process) is never run, and the
// file that is run is the one that was checked. Install thread only.
class VerifiedInstaller
{
public:
    enum class Outcome
    {
        Missing,  // nothing to take at the path
        Mismatch, // taken, but not the expected size or MD5 (then deleted)
        Ready,    // taken and checked: run Path()
    };

    explicit VerifiedInstaller(boost::filesystem::path installerPath);
    // Puts a checked file back at its path unless something else is there
    // now (then deletes it), and removes the folder.
    ~VerifiedInstaller();
    VerifiedInstaller(const VerifiedInstaller&) = delete;
    VerifiedInstaller& operator=(const VerifiedInstaller&) = delete;

    // An expected size of 0 or an empty checksum is not checked. Logged.
    Outcome Take(int64_t expectedSize, const std::string& expectedChecksum);
    const boost::filesystem::path& Path() const { return taken; }
    // Deletes a taken file that must not run, rather than putting it back.
    void Discard();

private:
    bool MakeFolder();

    boost::filesystem::path installerPath;
    boost::filesystem::path folder;
    boost::filesystem::path taken;
};
} // namespace Quorvel::UpdateManager
