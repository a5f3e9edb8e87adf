#include "common/NearestName.h"

#include <gtest/gtest.h>

using Quorvel::NearestName;

namespace Quorvel::Testing
{
namespace
{
TEST(NearestName, SuggestsOnlyAClearlyClosestCandidate)
{
    const std::vector<std::string> options{"--server", "--scanner", "--check", "--help",
                                           "--installed-version", "--version"};
    const struct
    {
        const char* word;
        const char* meant;
    } cases[] = {
        {"--sever", "--server"},                       // a letter left out
        {"--srever", "--server"},                      // two letters swapped
        {"--serverr", "--server"},                     // one too many
        {"--instaled-version", "--installed-version"}, // one left out of a long name
        {"--chek", "--check"},
        {"--server", "--server"},                      // itself
        {"--verbose", ""},                             // near nothing
        {"--x", ""},                                   // too short to guess
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestName(c.word, options), c.meant) << c.word;
    EXPECT_EQ(NearestName("ab", {"ac", "ad"}), "") << "a tie suggests nothing";
}
} // namespace
} // namespace Quorvel::Testing
