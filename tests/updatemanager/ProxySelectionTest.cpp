// Which proxy a request takes, from the variables as curl reads them, and
// which hosts no_proxy exempts. The environment is a table here; the
// transfer's own use of the process environment is in HttpTransferProxyTest.

#include "updatemanager/src/ProxySelection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

struct ChoiceCase
{
    const char* name;
    std::map<std::string, std::string> environment;
    const char* scheme;
    const char* host;
    const char* variable; // "" when none decided
    const char* proxy;    // ForLog() of the proxy, "" for a direct connection
    const char* error;    // part of the error, "" for none
};

class ProxyChoiceOf : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(ProxyChoiceOf, FollowsTheEnvironment)
{
    const ChoiceCase& choice = GetParam();
    const ProxyChoice chosen =
        ChooseProxy(choice.scheme, choice.host, [&](const std::string& name) {
            const auto found = choice.environment.find(name);
            return found == choice.environment.end() ? std::string() : found->second;
        });

    EXPECT_EQ(chosen.variable, choice.variable);
    EXPECT_EQ(chosen.Used() ? chosen.ForLog() : "", choice.proxy);
    if (std::string(choice.error).empty())
        EXPECT_EQ(chosen.error, "");
    else
        EXPECT_NE(chosen.error.find(choice.error), std::string::npos) << chosen.error;
}

INSTANTIATE_TEST_SUITE_P(
    ProxySelection, ProxyChoiceOf,
    ::testing::Values(
        ChoiceCase{"NothingSet", {}, "https", "example.com", "", "", ""},
        ChoiceCase{"HttpsProxyForHttps", {{"https_proxy", "http://p:3128"}, {"http_proxy", "http://q:1"}},
                   "https", "example.com", "https_proxy", "http://p:3128", ""},
        ChoiceCase{"HttpProxyForHttp", {{"https_proxy", "http://p:3128"}, {"http_proxy", "http://q:8080"}},
                   "http", "example.com", "http_proxy", "http://q:8080", ""},
        ChoiceCase{"LowerCaseWins", {{"https_proxy", "http://low:1"}, {"HTTPS_PROXY", "http://up:2"}},
                   "https", "example.com", "https_proxy", "http://low:1", ""},
        ChoiceCase{"UpperCaseHttpsProxyServes", {{"HTTPS_PROXY", "http://up:2"}}, "https",
                   "example.com", "HTTPS_PROXY", "http://up:2", ""},
        ChoiceCase{"UpperCaseHttpProxyIsIgnored", {{"HTTP_PROXY", "http://up:2"}}, "http",
                   "example.com", "", "", ""},
        ChoiceCase{"UpperCaseHttpProxyFallsBackToAllProxy",
                   {{"HTTP_PROXY", "http://up:2"}, {"all_proxy", "http://all:3"}}, "http",
                   "example.com", "all_proxy", "http://all:3", ""},
        ChoiceCase{"AllProxyLowerCaseWins", {{"all_proxy", "http://a:1"}, {"ALL_PROXY", "http://b:2"}},
                   "https", "example.com", "all_proxy", "http://a:1", ""},
        ChoiceCase{"UpperCaseAllProxy", {{"ALL_PROXY", "http://b:2"}}, "https", "example.com",
                   "ALL_PROXY", "http://b:2", ""},
        ChoiceCase{"EmptyCountsAsUnset", {{"https_proxy", ""}, {"all_proxy", "http://a:1"}},
                   "https", "example.com", "all_proxy", "http://a:1", ""},
        ChoiceCase{"NoSchemeMeansHttpAndNoPort1080", {{"http_proxy", "proxy.lan"}}, "http",
                   "example.com", "http_proxy", "http://proxy.lan:1080", ""},
        ChoiceCase{"CredentialsArePercentDecoded",
                   {{"http_proxy", "http://bo%62:s%3Acr%40t@proxy.lan:3128/ignored"}}, "http",
                   "example.com", "http_proxy", "http://bob:***@proxy.lan:3128", ""},
        ChoiceCase{"IPv6Proxy", {{"http_proxy", "http://[::1]:3128"}}, "http", "example.com",
                   "http_proxy", "http://[::1]:3128", ""},
        ChoiceCase{"NoProxyExempts", {{"http_proxy", "http://p:1"}, {"no_proxy", "example.com"}},
                   "http", "dl.example.com", "no_proxy", "", ""},
        ChoiceCase{"NoProxyLowerCaseWins",
                   {{"http_proxy", "http://p:1"}, {"no_proxy", "other.org"}, {"NO_PROXY", "*"}},
                   "http", "example.com", "http_proxy", "http://p:1", ""},
        ChoiceCase{"UpperCaseNoProxy", {{"http_proxy", "http://p:1"}, {"NO_PROXY", "*"}}, "http",
                   "example.com", "NO_PROXY", "", ""},
        ChoiceCase{"SocksIsRefused", {{"https_proxy", "socks5://u:pw@p:1080"}}, "https",
                   "example.com", "https_proxy", "", "https_proxy=socks5://u:***@p:1080: only http://"},
        ChoiceCase{"HttpsProxyIsRefused", {{"https_proxy", "https://p:443"}}, "https",
                   "example.com", "https_proxy", "", "only http:// proxies are supported"},
        ChoiceCase{"UnreadableIsRefused", {{"http_proxy", "http://p:notaport"}}, "http",
                   "example.com", "http_proxy", "", "http_proxy=http://p:notaport: the proxy URL cannot be read"},
        ChoiceCase{"RefusedPasswordStaysHidden", {{"http_proxy", "http://u:se/cret@p:x"}}, "http",
                   "example.com", "http_proxy", "", "http_proxy=http://u:***@p:x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxySelection, ARefusedProxyNeverShowsItsPassword)
{
    for (const char* value : {"socks5://u:s3cret@p:1080", "http://u:s3cret@p:notaport",
                              "http://u:s3c/ret@p:1", "ftp://u:s3cret@p"})
    {
        const ProxyChoice chosen = ChooseProxy("http", "h", [&](const std::string& name) {
            return name == "http_proxy" ? std::string(value) : std::string();
        });
        EXPECT_EQ(chosen.error.find("s3c"), std::string::npos) << chosen.error;
    }
}

struct NoProxyCase
{
    const char* name;
    const char* noProxy;
    const char* host;
    bool bypassed;
};

class NoProxy : public ::testing::TestWithParam<NoProxyCase>
{
};

TEST_P(NoProxy, NamesTheHostsReachedDirectly)
{
    EXPECT_EQ(BypassesProxy(GetParam().noProxy, GetParam().host), GetParam().bypassed);
}

INSTANTIATE_TEST_SUITE_P(
    ProxySelection, NoProxy,
    ::testing::Values(
        NoProxyCase{"Star", "*", "anything.example", true},
        NoProxyCase{"StarWithBlanks", " * ", "anything.example", true},
        NoProxyCase{"StarInAListIsNoWildcard", "a.org,*", "anything.example", false},
        NoProxyCase{"SameName", "example.com", "example.com", true},
        NoProxyCase{"NameBelow", "example.com", "dl.example.com", true},
        NoProxyCase{"LeadingDotMatchesTheNameItself", ".example.com", "example.com", true},
        NoProxyCase{"LeadingDotMatchesBelow", ".example.com", "a.b.example.com", true},
        NoProxyCase{"SuffixWithoutDotIsAnotherName", "example.com", "badexample.com", false},
        NoProxyCase{"LetterCaseIgnored", "Example.COM", "DL.example.com", true},
        NoProxyCase{"TrailingDotsIgnored", "example.com.", "dl.example.com.", true},
        NoProxyCase{"ListWithCommasAndBlanks", "a.org, b.org  example.com", "example.com", true},
        NoProxyCase{"NotInTheList", "a.org,b.org", "example.com", false},
        NoProxyCase{"EmptyEntriesSkipped", ",,", "example.com", false},
        NoProxyCase{"AnAddress", "10.0.0.1,127.0.0.1", "127.0.0.1", true},
        NoProxyCase{"AnotherAddress", "127.0.0.1", "127.0.0.2", false},
        NoProxyCase{"AnAddressNeverMatchesAName", "127.0.0.1", "localhost", false},
        NoProxyCase{"ANameNeverMatchesAnAddress", "localhost", "127.0.0.1", false},
        NoProxyCase{"Cidr", "10.0.0.0/8", "10.20.30.40", true},
        NoProxyCase{"CidrOutside", "10.0.0.0/8", "11.0.0.1", false},
        NoProxyCase{"CidrZeroMatchesEveryIPv4", "0.0.0.0/0", "192.168.1.1", true},
        NoProxyCase{"CidrTooLong", "10.0.0.0/33", "10.0.0.0", false},
        NoProxyCase{"IPv6", "::1", "::1", true},
        NoProxyCase{"IPv6InBrackets", "[::1]", "::1", true},
        NoProxyCase{"IPv6Cidr", "fd00::/8", "fd12:3456::1", true},
        NoProxyCase{"IPv4EntryAndIPv6Host", "0.0.0.0/0", "::1", false},
        NoProxyCase{"PortsAreNotSupported", "example.com:8080", "example.com", false}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace Quorvel::Testing
