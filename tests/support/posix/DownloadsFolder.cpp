/*
 * Points XDG_DOWNLOAD_DIR at a test's folder through a scoped variable that the redirect object
 * owns, so the redirection lasts as long as that object. Nothing is stored outside the process.
 */
#include "tests/support/DownloadsFolder.h"

#include "tests/support/ScopedEnvironment.h"

namespace Quorvel::Testing
{
struct DownloadsFolderRedirect::State
{
    explicit State(const boost::filesystem::path& folder)
        : variable("XDG_DOWNLOAD_DIR", folder.string())
    {
    }
    ScopedEnvironment variable;
};

DownloadsFolderRedirect::DownloadsFolderRedirect(const boost::filesystem::path& folder)
    : state(std::make_unique<State>(folder))
{
}

DownloadsFolderRedirect::~DownloadsFolderRedirect() = default;

// An environment variable ends with its process.
bool PutBackDownloadsFolder()
{
    return false;
}
} // namespace Quorvel::Testing
