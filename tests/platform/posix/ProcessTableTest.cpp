#include "platform/posix/ProcessTable.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using Platform::ProcessTableHasLiveMember;

// A process table laid out as /proc is: a folder per process, with its
// "stat" line; an entry whose stat is a folder stands for a process that
// ended between being listed and being read (its read fails).
struct TableEntry
{
    std::string pid;
    std::string stat;  // "" for an entry that cannot be read
};

struct TableCase
{
    const char* name;
    std::vector<TableEntry> entries;
    bool live;  // of group 77
};

// CTest lists a case by its name, not by its bytes.
void PrintTo(const TableCase& tableCase, std::ostream* out)
{
    *out << tableCase.name;
}

class ProcessTable : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(ProcessTable, ListsALiveMemberOfTheGroup)
{
    TempDir dir;
    for (const TableEntry& entry : GetParam().entries)
    {
        boost::filesystem::create_directories(dir / entry.pid);
        if (entry.stat.empty())
            boost::filesystem::create_directories(dir / (entry.pid + "/stat"));
        else
            WriteFile(dir / (entry.pid + "/stat"), entry.stat);
    }
    bool live = !GetParam().live;
    ASSERT_NO_THROW(live = ProcessTableHasLiveMember(dir.Path().string(), 77));
    EXPECT_EQ(live, GetParam().live);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessTable,
    ::testing::Values(
        TableCase{"Member", {{"10", "10 (sh) S 1 77 77 0"}}, true},
        TableCase{"OtherGroup", {{"10", "10 (sh) S 1 5 5 0"}}, false},
        TableCase{"ZombieMember", {{"10", "10 (sh) Z 1 77 77 0"}}, false},
        // The name may hold parentheses and what look like fields.
        TableCase{"NameLooksLikeAMember", {{"10", "10 (x) S 1 77 (y) S 1 5 5 0"}}, false},
        TableCase{"EndedWhileRead", {{"10", ""}}, false},
        TableCase{"MemberAfterOneThatEnded", {{"10", ""}, {"11", "11 (sleep) S 1 77 77 0"}},
                  true},
        TableCase{"NotAProcess", {{"self", "10 (sh) S 1 77 77 0"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace Quorvel::Testing
