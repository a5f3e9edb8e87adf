// The text helpers of the HTTP transfer, on their own.

#include "updatemanager/src/HttpText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

TEST(UrlForLog, HidesOnlyThePassword)
{
    EXPECT_EQ(UrlForLog("https://user:pw@host/p?q=a:b@c"), "https://user:***@host/p?q=***");
    EXPECT_EQ(UrlForLog("user:pw@host:8080/p"), "user:***@host:8080/p");
    EXPECT_EQ(UrlForLog("http://a:b:c@host"), "http://a:***@host");
    EXPECT_EQ(UrlForLog("http://user@host/p"), "http://user@host/p");
    EXPECT_EQ(UrlForLog("http://host:80/a@b"), "http://host:80/a@b");
    EXPECT_EQ(UrlForLog("http://host"), "http://host");
    EXPECT_EQ(UrlForLog(""), "");
}

TEST(UrlForLog, HidesOnlyThePasswordOfTheUserInfo)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://user:secret@host/files/a.exe", "http://user:***@host/files/a.exe"},
        {"https://user:se:cret@host:8443/", "https://user:***@host:8443/"},
        {"user:secret@host:81/api", "user:***@host:81/api"},
        {"http://user:@host/", "http://user:***@host/"},
        {"http://user@host/files/a.exe", "http://user@host/files/a.exe"},
        {"http://host:80/files/a.exe", "http://host:80/files/a.exe"},
        {"http://host/files?mail=a:b@c", "http://host/files?mail=***"},
        {"", ""},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(UrlForLog(url), expected) << url;
}

// A raw '/', '?' or '#' in a password ends the authority for a URL parser, so
// the URL cannot be used; the log must still not show the password.
TEST(UrlForLog, HidesAPasswordWithRawDelimiters)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://user:se/cret@host/a.exe", "http://user:***@host/a.exe"},
        {"http://user:se?cret@host/a.exe", "http://user:***@host/a.exe"},
        {"http://user:se#cret@host/a.exe", "http://user:***@host/a.exe"},
        {"https://user:a/b?c#d@host:8443", "https://user:***@host:8443"},
        {"http://user:se/c@ret@host/a@b", "http://user:***@host/a@b"},
        {"user:se/cret@host/a.exe", "user:***@host/a.exe"},
        // A port, then a path with '@': no user-info.
        {"http://host:80/a@b", "http://host:80/a@b"},
        {"http://host:8080/@scope/pkg", "http://host:8080/@scope/pkg"},
        {"http://host/files?mail=a:b@c", "http://host/files?mail=***"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(UrlForLog(url), expected) << url;
}
// Links carry tokens in their query and fragment: the names stay readable,
// the values never reach the output.
TEST(UrlForLog, HidesQueryValuesAndTheFragment)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://host/setup.sh?token=s3cret", "http://host/setup.sh?token=***"},
        {"http://host/a?x=1&token=s3cret&flag", "http://host/a?x=***&token=***&***"},
        {"http://host/a?s3cret", "http://host/a?***"},
        {"http://host/a#s3cret", "http://host/a#***"},
        {"http://host/a?t=s3cret#s3cret", "http://host/a?t=***#***"},
        {"http://u:pw@host/a?t=s3cret", "http://u:***@host/a?t=***"},
        {"http://host/a?t=&&", "http://host/a?t=***&&"},
        {"http://host/a?", "http://host/a?"},
        {"http://host/a#", "http://host/a#"},
        {"/api/resources/a?key=s3cret", "/api/resources/a?key=***"},
        {"http://host/a/b.exe", "http://host/a/b.exe"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(UrlForLog(url), expected) << url;
}
} // namespace
} // namespace Quorvel::Testing
