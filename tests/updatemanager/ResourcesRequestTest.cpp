#include "updatemanager/src/ResourcesRequest.h"

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

TEST(JoinStrings, PutsTheSeparatorOnlyBetweenElements)
{
    struct Case
    {
        std::vector<std::string> list;
        std::string separator;
        std::string joined;
    };
    // Empty elements count like others: two empty texts still get 2 - 1 = 1 separator.
    const Case cases[] = {
        {{}, ";", ""},
        {{"ABC"}, ";", "ABC"},
        {{"ABC", "DEF", "GHI"}, ";", "ABC;DEF;GHI"},
        {{"", ""}, ";", ";"},
        {{"a", "b"}, ", ", "a, b"},
        {{"a", "b"}, "", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinStrings(c.list, c.separator), c.joined) << c.joined;
}

TEST(BuildResourcesUrl, ConcatenatesServerTypeSkusPlatformAndTag)
{
    EXPECT_EQ(BuildResourcesUrl("http://127.0.0.1:8642", "soft", {"ABC"}, "windows", "latest"),
              "http://127.0.0.1:8642/api/resources/soft/ABC/windows/latest");
    EXPECT_EQ(BuildResourcesUrl("S", "soft", {"ABC", "DEF"}, "windows", "latest"),
              "S/api/resources/soft/ABC;DEF/windows/latest");
}

TEST(BuildResourcesUrl, TakesTheServerAsGivenAndEscapesNothing)
{
    EXPECT_EQ(BuildResourcesUrl("updates.example:80/", "soft", {"A B", "C?D"}, "windows", "latest"),
              "updates.example:80//api/resources/soft/A B;C?D/windows/latest");
    EXPECT_EQ(BuildResourcesUrl("", "soft", {}, "windows", "latest"),
              "/api/resources/soft//windows/latest");
}
} // namespace
} // namespace Quorvel::Testing
