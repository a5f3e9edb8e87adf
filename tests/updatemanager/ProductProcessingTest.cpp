// Product information processing against the project's test server: how the
// resources requests are grouped, how answers are matched to products, and
// what a failed request leaves behind.

#include "tests/updatemanager/support/EngineHarness.h"

#include "common/BuildSettings.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TestServer.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

// The request target as the server receives it: the transfer escapes the ";"
// between SKUs.
std::string ResourcesPath(const std::string& type, const std::vector<std::string>& skus)
{
    std::string joined;
    for (const std::string& sku : skus)
        joined += (joined.empty() ? "" : "%3B") + sku;
    return "/api/resources/" + type + "/" + joined + "/" + BuildSettings::PlatformWord + "/latest";
}

ProductDefinition Typed(const std::string& sku, const std::string& type, bool getResources = true)
{
    ProductDefinition definition = WindowDefinition(sku, getResources);
    definition.type = type;
    return definition;
}

Release ReleaseOf(const std::string& sku, const std::string& version)
{
    Release release;
    release.sku = sku;
    release.version = version;
    return release;
}

Response Json(const std::string& body)
{
    return Response{200, body, {{"Content-Type", "application/json"}}};
}

class ProductProcessing : public EngineTest
{
protected:
    std::string ServerHost() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    std::vector<std::string> RequestedTargets() const
    {
        std::vector<std::string> targets;
        for (const RecordedRequest& request : server.Requests())
            targets.push_back(request.target);
        return targets;
    }

    TestServer server;
};

TEST_F(ProductProcessing, EntriesAreMatchedByProductIdThenBySku)
{
    server.Serve(ResourcesPath("soft", {"ABC", "123", "DEF"}),
                 Json("{\"resources\": ["
                      "{\"product_sku\": \"OTHER\", \"product_id\": 123, \"version\": \"2.0\","
                      " \"permalink\": \"http://host/p123.exe\", \"resources_site_link\": \"http://site\"},"
                      "{\"product_sku\": \"ABC\", \"version\": \"1.5\", \"permalink\": \"http://host/abc.exe\","
                      " \"resources_site_link\": \"http://site\"},"
                      "{\"product_sku\": \"ZZZ\", \"product_id\": \"77\", \"version\": \"1.0\","
                      " \"permalink\": \"http://host/z.exe\", \"resources_site_link\": \"http://site\"},"
                      "{\"note\": \"no key at all\"},"
                      "{\"product_id\": \"DEF\", \"version\": \"3.0\", \"permalink\": \"http://host/def.exe\","
                      " \"resources_site_link\": \"http://site\"}"
                      "]}"));
    auto manager = MakeManager(ServerHost());
    LogCapture log;
    manager->ProcessProductInfo({WindowDefinition("ABC"), WindowDefinition("123"), WindowDefinition("DEF")});

    ASSERT_EQ(RequestedTargets(), std::vector<std::string>{ResourcesPath("soft", {"ABC", "123", "DEF"})});
    const ProductDescription& byId = manager->products.at(ProductKey{"123", SoftType}).description;
    EXPECT_EQ(byId.latestVersion, "2.0");
    EXPECT_EQ(byId.url, "http://host/p123.exe");
    EXPECT_EQ(manager->products.at(ProductKey{"ABC", SoftType}).description.latestVersion, "1.5");
    EXPECT_EQ(manager->products.at(ProductKey{"DEF", SoftType}).description.latestVersion, "");

    EXPECT_EQ(log.Count("Server gave an unknown sku/product_id: "), 1u);
    EXPECT_TRUE(log.Contains("Server gave an unknown sku/product_id: \n[LOG] ## sku = ZZZ\n"
                             "[LOG] ## product_id = 77"));
    EXPECT_EQ(log.Count(" Could not get product information for DEF: invalid description data"), 1u);
    EXPECT_EQ(log.Count(" Getting descriptions for all products"), 1u);
    EXPECT_TRUE(log.Contains("ProcessProductInfo : "));
    EXPECT_FALSE(manager->products.at(ProductKey{"ABC", SoftType}).installer.initialized)
        << "statuses are computed by ProcessProduct, not here";
    EXPECT_TRUE(events.changes.empty());
}

TEST_F(ProductProcessing, OneRequestPerTypeInTypeOrderWithDuplicatesKept)
{
    auto manager = MakeManager(ServerHost());
    LogCapture log;
    manager->ProcessProductInfo({Typed("S1", SoftType), Typed("M1", ManualType), Typed("S2", SoftType),
                                 Typed("F1", FirmwareType), Typed("S1", SoftType),
                                 Typed("N1", SoftType, false)});

    EXPECT_EQ(RequestedTargets(),
              (std::vector<std::string>{ResourcesPath("firmware", {"F1"}), ResourcesPath("manual", {"M1"}),
                                        ResourcesPath("soft", {"S1", "S2", "S1"})}));
    EXPECT_EQ(manager->products.size(), 5u);
    // Every answer was a 404: each group is reported and the next one asked.
    EXPECT_TRUE(log.Contains(" Could not get product information for S1;S2;S1: invalid response "
                             "(no response or invalid json format"));
    EXPECT_TRUE(log.Contains(" Could not get product information for F1: invalid response"));
}

TEST_F(ProductProcessing, ConnectionFailureStopsBeforeTheRemainingTypes)
{
    server.Serve(ResourcesPath("firmware", {"F1"}),
                 [](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse&) {
                     TestServer::DropConnection(request);
                 });
    server.Serve(ResourcesPath("soft", {"S1"}), Json(ResourcesAnswer({ReleaseOf("S1", "1.0")})));
    auto manager = MakeManager(ServerHost());
    LogCapture log;
    manager->ProcessProductInfo({Typed("S1", SoftType), Typed("F1", FirmwareType)});

    EXPECT_EQ(log.Count(" Could not connect to resources server."), 1u);
    EXPECT_EQ(RequestedTargets(), std::vector<std::string>{ResourcesPath("firmware", {"F1"})});
    EXPECT_EQ(manager->products.at(ProductKey{"S1", SoftType}).description.latestVersion, "");
}

TEST_F(ProductProcessing, AnswerThatIsNotJsonIsReportedAndTheNextTypeAsked)
{
    server.Serve(ResourcesPath("firmware", {"F1"}), Json("this is not json"));
    server.Serve(ResourcesPath("soft", {"S1"}), Json(ResourcesAnswer({ReleaseOf("S1", "4.2")})));
    auto manager = MakeManager(ServerHost());
    LogCapture log;
    manager->ProcessProductInfo({Typed("S1", SoftType), Typed("F1", FirmwareType)});

    EXPECT_EQ(log.Count(" Could not get product information for F1: invalid response "
                        "(no response or invalid json format"),
              1u);
    EXPECT_EQ(manager->products.at(ProductKey{"S1", SoftType}).description.latestVersion, "4.2");
}

TEST_F(ProductProcessing, FailedRequestKeepsThePreviousDescription)
{
    Release release;
    release.permalink = "http://host/files/setup.sh";
    server.Serve(ResourcesPath("soft", {"ABC"}), Json(ResourcesAnswer({release})));
    auto manager = MakeManager(ServerHost());
    manager->ProcessProduct(WindowDefinition("ABC"));
    const ProductKey key{"ABC", SoftType};
    ASSERT_EQ(manager->products.at(key).installer.status, ProductStatus::UpdateNeeded);

    server.Serve(ResourcesPath("soft", {"ABC"}), Response{500, "broken", {}});
    EXPECT_TRUE(manager->RefreshProduct(key));
    EXPECT_EQ(manager->products.at(key).description.latestVersion, "1.0");
    EXPECT_EQ(manager->products.at(key).description.url, "http://host/files/setup.sh");
    EXPECT_EQ(manager->products.at(key).installer.status, ProductStatus::UpdateNeeded);
}

TEST_F(ProductProcessing, ServerSettingThatFormsNoUrlIsReportedWithoutThrowing)
{
    auto manager = MakeManager("user:secret@127.0.0.1:notaport");
    LogCapture log;
    EXPECT_NO_THROW(manager->ProcessProduct(WindowDefinition("ABC")));
    EXPECT_TRUE(log.Contains(" Bad resources server URL user:***@127.0.0.1:notaport/api/resources/"));
    EXPECT_FALSE(log.Contains("secret"));
    EXPECT_EQ(manager->products.at(ProductKey{"ABC", SoftType}).installer.status, ProductStatus::Unknown);
}
} // namespace
} // namespace Quorvel::Testing
