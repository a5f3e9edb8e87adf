// Path texts and known folders as the Linux build maps them: '/' is the only
// separator, and the download folder follows XDG.

#include "common/Paths.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
TEST(PathTexts, ABackslashIsANameCharacter)
{
    EXPECT_EQ(TrimTrailingSeparators("a\\"), "a\\");
    EXPECT_EQ(ParentDirectory("a\\b"), "");
    EXPECT_EQ(FileNameOf("/a/b\\c"), "b\\c");
}

TEST(KnownFolderPath, GivesTheFolderWithoutTrailingSeparators)
{
    Testing::EnvironmentScope environment;
    environment.Set("XDG_DOWNLOAD_DIR", std::string("/srv/downloads/"));
    std::string out = "before";
    EXPECT_TRUE(GetKnownFolderPath(KnownFolder::Downloads, out));
    EXPECT_EQ(out, "/srv/downloads");
}
} // namespace
} // namespace Quorvel::Testing
