#include "updatemanager/src/RedirectPolicy.h"

#include <Poco/URI.h>

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
struct TargetCase
{
    const char* name;
    const char* from;
    const char* location;
    const char* target;  // "" when the location is refused
    const char* refusal;
};

class RedirectTarget : public ::testing::TestWithParam<TargetCase>
{
};

TEST_P(RedirectTarget, ResolvesTheLocationAndCarriesCredentialsToTheSameHostOnly)
{
    Poco::URI target;

    const std::string refusal =
        UpdateManager::RedirectTarget(Poco::URI(GetParam().from), GetParam().location, target);

    EXPECT_EQ(refusal, GetParam().refusal);
    if (refusal.empty())
    {
        EXPECT_EQ(target.toString(), GetParam().target);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransfer, RedirectTarget,
    ::testing::Values(
        TargetCase{"RelativePath", "http://h:8080/a/b?q=1", "c", "http://h:8080/a/c", ""},
        TargetCase{"AbsolutePath", "http://h/a/b", "/z", "http://h/z", ""},
        TargetCase{"OtherHost", "https://h/a", "https://mirror/a", "https://mirror/a", ""},
        TargetCase{"CredentialsStayOnTheSameHost", "http://anna:pw@h/a", "/b",
                   "http://anna:pw@h/b", ""},
        TargetCase{"SameHostInOtherCase", "http://anna:pw@h/a", "http://H/b",
                   "http://anna:pw@h/b", ""},
        TargetCase{"NoCredentialsToAnotherHost", "http://anna:pw@h/a", "http://other/b",
                   "http://other/b", ""},
        TargetCase{"NoCredentialsToAnotherPort", "http://anna:pw@h/a", "http://h:81/b",
                   "http://h:81/b", ""},
        TargetCase{"TheLocationsOwnCredentialsWin", "http://anna:pw@h/a",
                   "http://bob:x@h/b", "http://bob:x@h/b", ""},
        TargetCase{"UnparsableLocationWithoutItsPassword", "http://h/a",
                   "http://anna:s3cret@h:99999999/b", "",
                   "Bad redirect location: http://anna:***@h:99999999/b: Bad URI syntax"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HopCase
{
    const char* name;
    const char* from;
    const char* to;
    int hops;
    const char* refusal;  // "" when followed
};

class RedirectRefusal : public ::testing::TestWithParam<HopCase>
{
};

TEST_P(RedirectRefusal, FollowsTenHopsWithinHttpAndNeverDownFromHttps)
{
    EXPECT_EQ(UpdateManager::RedirectRefusal(Poco::URI(GetParam().from), Poco::URI(GetParam().to),
                                             GetParam().hops),
              GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransfer, RedirectRefusal,
    ::testing::Values(
        HopCase{"HttpToHttp", "http://h/a", "http://h/b", 1, ""},
        HopCase{"HttpToHttps", "http://h/a", "https://h/b", 1, ""},
        HopCase{"HttpsToHttps", "https://h/a", "https://m/b", 1, ""},
        HopCase{"TheTenthHop", "http://h/a", "http://h/b", 10, ""},
        HopCase{"TheEleventhHop", "http://h/a", "http://h/b", 11,
                "Too many redirects, the last to http://h/b"},
        HopCase{"HttpsToHttp", "https://h/a", "http://h/b", 1,
                "Redirect from https to http refused: http://h/b"},
        HopCase{"OtherScheme", "http://h/a", "ftp://h/b", 1,
                "Redirect refused, unsupported scheme: ftp://h/b"},
        HopCase{"PasswordOutOfTheRefusal", "https://h/a", "http://anna:s3cret@h/b", 1,
                "Redirect from https to http refused: http://anna:***@h/b"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace Quorvel::Testing
