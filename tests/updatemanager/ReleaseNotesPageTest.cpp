#include "updatemanager/src/ReleaseNotesPage.h"

#include "platform/PathSeparators.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

const std::string Style = "<style type=\"text/css\"> \n"
                          "h1, h2, h3, ul, li,html,p{font-family:Arial, Helvetica, sans-serif; } \n"
                          "li{font-size:18px;} \n"
                          "h3{font-size:20px;}\n"
                          "html{background-color:#f7f7f7;}\n"
                          "p{font-size:18px;}\n"
                          "</style>";

const char* const ErrorPrefix = "Quorvel::UpdateManager::ProductDescription::AddResourceServerInfo";

// The page is a text file of the platform: a read in text mode gives its
// line ends back as line feeds.
std::string ReadText(const std::string& path)
{
    std::ifstream file(boost::filesystem::path(path).c_str());
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

const std::string Separator(1, Quorvel::Platform::PreferredPathSeparator());

class ReleaseNotesPageTest : public ::testing::Test
{
protected:
    std::string Resources() const { return resources.Path().string() + Separator; }
    std::string PagePath() const { return Resources() + "temp" + Separator + "soft_ABC.html"; }

    TempDir resources;
};

TEST_F(ReleaseNotesPageTest, WritesTheStyledPageInTheTempFolderAndAnswersItsFileUrl)
{
    const std::string url =
        WriteReleaseNotesPage(Resources(), "soft", "ABC", "<h3>2.1</h3>\n<p>Fixes</p>");
    EXPECT_EQ(url, "file://" + PagePath());
    EXPECT_EQ(ReadText(PagePath()), Style + "\n\n<h3>2.1</h3>\n<p>Fixes</p>");
}

TEST_F(ReleaseNotesPageTest, CurlyQuotesBecomeStraightAndOtherCharactersStay)
{
    const std::string notes = "\xE2\x80\x9C"
                              "a\xE2\x80\x9D \xE2\x80\x98"
                              "b\xE2\x80\x99 "
                              "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x8E\xB5 \xE2\x80\x9A";
    ASSERT_NE(WriteReleaseNotesPage(Resources(), "soft", "ABC", notes), "");
    EXPECT_EQ(ReadText(PagePath()),
              Style + "\n\n\"a\" 'b' caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x8E\xB5 \xE2\x80\x9A");
}

TEST_F(ReleaseNotesPageTest, AnOlderPageIsReplacedWhole)
{
    fs::create_directory(Resources() + "temp");
    WriteFile(PagePath(), std::string(5000, 'x'));
    ASSERT_NE(WriteReleaseNotesPage(Resources(), "soft", "ABC", "new"), "");
    EXPECT_EQ(ReadText(PagePath()), Style + "\n\nnew");
}

TEST_F(ReleaseNotesPageTest, TheTempNameIsAppendedToTheFolderTextAsItStands)
{
    const std::string folder = resources.Path().string() + Separator + "res";
    const std::string page = folder + "temp" + Separator + "soft_ABC.html";
    const std::string url = WriteReleaseNotesPage(folder, "soft", "ABC", "x");
    EXPECT_EQ(url, "file://" + page);
    EXPECT_TRUE(fs::exists(page));
}

TEST_F(ReleaseNotesPageTest, NothingIsWrittenWithoutAContainingFolder)
{
    LogCapture log;
    EXPECT_EQ(WriteReleaseNotesPage(Resources() + "missing/", "soft", "ABC", "x"), "");
    EXPECT_FALSE(fs::exists(Resources() + "missing"));
    EXPECT_EQ(WriteReleaseNotesPage("", "soft", "ABC", "x"), "");
    EXPECT_FALSE(log.Contains(ErrorPrefix));
}

TEST_F(ReleaseNotesPageTest, EmptyNotesWriteNothing)
{
    EXPECT_EQ(WriteReleaseNotesPage(Resources(), "soft", "ABC", ""), "");
    EXPECT_FALSE(fs::exists(Resources() + "temp"));
}

TEST_F(ReleaseNotesPageTest, APageThatCannotBeOpenedIsLoggedWithTheTargetFolder)
{
    WriteFile(Resources() + "temp", "a file where the folder should be");
    LogCapture log;
    EXPECT_EQ(WriteReleaseNotesPage(Resources(), "soft", "ABC", "x"), "");
    EXPECT_EQ(log.Count(std::string(ErrorPrefix) + "cannot open " + PagePath() +
                        "\n[LOG] ## dest_dir = " + Resources() + "temp"),
              1u);
}

// Which texts break the rule is tested with the rule (tests/platform/Utf8Test).
TEST_F(ReleaseNotesPageTest, NotesThatAreNotUtf8WriteNoPage)
{
    LogCapture log;
    EXPECT_EQ(WriteReleaseNotesPage(Resources(), "soft", "ABC", "caf\xE9"), ""); // Latin-1
    EXPECT_EQ(log.Count(std::string(ErrorPrefix) + "release notes are not valid UTF-8" +
                        "\n[LOG] ## dest_dir = " + Resources() + "temp"),
              1u);
    EXPECT_FALSE(fs::exists(PagePath()));
}
} // namespace
} // namespace Quorvel::Testing
