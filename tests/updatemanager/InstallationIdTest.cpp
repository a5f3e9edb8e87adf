// The installation id: drawn once and kept, redrawn only when what the file
// holds is not an id, and missing (with the reason) where it cannot be kept.

#include "updatemanager/src/InstallationId.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using UpdateManager::ReadOrDrawInstallationId;

bool IsIdForm(const std::string& id)
{
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(InstallationId, IsDrawnOnceAndKeptInItsFile)
{
    TempDir temp;
    const std::string file = temp / "state/Quorvel/installation-id";
    std::string problem;
    const std::string id = ReadOrDrawInstallationId(file, problem);
    EXPECT_TRUE(IsIdForm(id)) << id << " " << problem;
    EXPECT_EQ(ReadFile(file), id + "\n");
    EXPECT_EQ(ReadOrDrawInstallationId(file, problem), id);

    // Another installation draws another id.
    EXPECT_NE(ReadOrDrawInstallationId(temp / "other/installation-id", problem), id);
}

TEST(InstallationId, AFileThatHoldsNoIdIsReplacedByADrawnOne)
{
    TempDir temp;
    const std::string file = temp / "installation-id";
    for (const std::string& content : {std::string(""), std::string("not an id\n"),
                                       std::string(32, 'A') + "\n", std::string(64, 'a')})
    {
        WriteFile(file, content);
        std::string problem;
        const std::string id = ReadOrDrawInstallationId(file, problem);
        EXPECT_TRUE(IsIdForm(id)) << "'" << content << "': " << problem;
        EXPECT_EQ(ReadFile(file), id + "\n");
    }
}

TEST(InstallationId, WhereNoneCanBeKeptThereIsNoneAndTheReasonIsGiven)
{
    TempDir temp;
    WriteFile(temp / "a-file", "");
    const struct
    {
        const char* name;
        std::string file;
    } cases[] = {
        {"no state folder", ""},
        {"the folder is a file", temp / "a-file/installation-id"},
    };
    for (const auto& each : cases)
    {
        std::string problem;
        EXPECT_EQ(ReadOrDrawInstallationId(each.file, problem), "") << each.name;
        EXPECT_FALSE(problem.empty()) << each.name;
    }
}
} // namespace
} // namespace Quorvel::Testing
