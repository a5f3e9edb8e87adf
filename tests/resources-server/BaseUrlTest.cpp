// The build's default server gives publish its base URL and serve its port;
// a base URL must name a host after its scheme.
#include "resources-server/src/BaseUrl.h"

#include <gtest/gtest.h>

using namespace Quorvel::Tools;

namespace Quorvel::Testing
{
namespace
{
TEST(BaseUrl, TheDefaultServerSettingGivesTheBaseUrlAndThePort)
{
    const struct
    {
        const char* server;
        const char* baseUrl;
        long port;
    } cases[] = {
        {"127.0.0.1:8642", "http://127.0.0.1:8642", 8642},
        {"updates.example.com", "http://updates.example.com", 80},
        {"http://updates.example.com:8080", "http://updates.example.com:8080", 8080},
        {"https://updates.example.com", "https://updates.example.com", 443},
        {"HTTPS://updates.example.com:8443/", "HTTPS://updates.example.com:8443", 8443},
        {"https://[::1]:9443", "https://[::1]:9443", 9443},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(BaseUrlOf(c.server), c.baseUrl) << c.server;
        EXPECT_EQ(PortOf(c.server), c.port) << c.server;
        std::string error;
        EXPECT_TRUE(CheckBaseUrl(BaseUrlOf(c.server), error)) << c.server << ": " << error;
    }
}

TEST(BaseUrl, ALinkWithoutAHostAfterItsSchemeIsRefused)
{
    const struct
    {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://updates.example.com/releases", true},
        {"http://10.0.0.7:8642", true},
        {"http://https://updates.example.com", false}, // a scheme where the host goes
        {"http://", false},
        {"https://:443/", false},
        {"ftp://updates.example.com", false},
        {"updates.example.com", false},
        {"http://host:99999", false},
        {"http://host/a b", false},
        {"http://host/?q", false},
        {"http://-host", false},
        {"https://user:secret@updates.example.com", false}, // shown to every client
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(CheckBaseUrl(c.url, error), c.accepted) << c.url;
        if (!c.accepted)
        {
            EXPECT_NE(error.find("followed by a host"), std::string::npos) << error;
        }
    }
}
} // namespace
} // namespace Quorvel::Testing
