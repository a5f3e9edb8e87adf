// The release-notes page where POSIX lets a test put a link in its place.
#include "updatemanager/src/ReleaseNotesPage.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

TEST(ReleaseNotesPagePosix, ALinkInPlaceOfThePageIsReplacedNotWrittenThrough)
{
    TempDir resources;
    fs::create_directory(resources.Path() / "temp");
    const fs::path page = resources.Path() / "temp" / "soft_ABC.html";
    const std::string elsewhere = resources / "elsewhere";
    WriteFile(elsewhere, "not to be touched");
    fs::create_symlink(elsewhere, page);

    const std::string url =
        UpdateManager::WriteReleaseNotesPage(resources.Path().string() + "/", "soft", "ABC", "<p>x</p>");
    EXPECT_EQ(url, "file://" + page.string());
    EXPECT_EQ(fs::symlink_status(page).type(), fs::regular_file);
    EXPECT_NE(ReadFile(page.string()).find("<p>x</p>"), std::string::npos);
    EXPECT_EQ(ReadFile(elsewhere), "not to be touched");
}
} // namespace
} // namespace Quorvel::Testing
