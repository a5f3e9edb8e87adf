#pragma once

// Points the system's Downloads folder at a folder of the test's own for the
// life of the object, and puts the user's own back afterwards.
//
// POSIX: XDG_DOWNLOAD_DIR in the process's environment; the folder is left
// as it is (absent or not).
// Windows: the user's "User Shell Folders" entry for Downloads, which every
// process of the user reads, so one redirection at a time: an object waits
// for the one of another process to end. The folder is created, as Windows
// names only a Downloads folder that exists. The user's own entry is kept in
// the registry meanwhile, so that a test that dies redirected is undone by
// the next redirection or by PutBackDownloadsFolder.

#include <boost/filesystem/path.hpp>

#include <memory>

namespace Quorvel::Testing
{
class DownloadsFolderRedirect
{
public:
    explicit DownloadsFolderRedirect(const boost::filesystem::path& folder);
    ~DownloadsFolderRedirect();
    DownloadsFolderRedirect(const DownloadsFolderRedirect&) = delete;
    DownloadsFolderRedirect& operator=(const DownloadsFolderRedirect&) = delete;

    struct State;

private:
    std::unique_ptr<State> state;
};

// Puts back what a redirection that did not end left behind; true when
// there was one.
bool PutBackDownloadsFolder();
} // namespace Quorvel::Testing
