#include "updatemanager/src/ProductDescription.h"

#include "updatemanager/src/HttpTransfer.h"
#include "updatemanager/src/ResourcesRequest.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;
using boost::property_tree::ptree;

// The method name and the message run together with no separator, so this text must match the log
// output character for character.
const char* const ParseErrorLine =
    "Quorvel::UpdateManager::ProductDescription::AddResourceServerInfoParse error: ";

// A property tree keeps every scalar as text, so 42 and "42" give the same node. Malformed text
// makes read_json throw, which fails the test that passed it.
ptree Json(const std::string& text)
{
    std::istringstream in(text);
    ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

const char* const FullEntry = R"({
    "product_sku": "ABC",
    "product_id": 42,
    "name": "Server Name",
    "permalink": "http://127.0.0.1:1/files/abc-2.1.exe",
    "version": "2.1.0.7",
    "links": {
        "product_page": {"href": "https://p.example/abc"},
        "faq_page": {"href": "https://p.example/faq"},
        "buy": {"href": "https://p.example/buy"},
        "product_resources": {"href": "https://p.example/res"}
    },
    "resources_site_link": "https://site.example/abc",
    "platform_min_version": "6.1",
    "platform_max_version": "10.0",
    "platform_display_version": "Windows 7 or later",
    "size": 1234,
    "checksum": "0123456789abcdef0123456789abcdef",
    "unknown_member": [1, 2]
})";

// Every member the operation may write, for "unchanged" checks.
std::string Snapshot(const ProductDescription& d)
{
    // The separators keep text that moves from one field to its neighbour from giving the same
    // snapshot. The sku, type and properties are left out, so a change to those goes unnoticed
    // here.
    std::ostringstream out;
    out << d.name << '|' << d.latestVersion << '|' << d.url << '|' << d.productPageUrl << '|'
        << d.releaseNotesUrl << '|' << d.platformMinVersion << '|' << d.platformMaxVersion << '|'
        << d.platformDisplayVersion << '|' << d.only64Bit << '|' << d.resourcesPageUrl << '|'
        << d.faqPageUrl << '|' << d.size << '|' << d.checksum << '|' << d.buyPageUrl;
    return out.str();
}

class ProductDescriptionTest : public ::testing::Test
{
protected:
    ProductDescriptionTest()
    {
        // Equals product_sku in the full entry, so the entry applies unless a test changes one of
        // the two. The name is left unset because a known name would win over the server's.
        description.sku = "ABC";
        description.type = "soft";
        // These old values are all non-empty, so a test can tell a field that was reset to empty
        // or zero from one that was not written.
        description.latestVersion = "1.0";
        description.url = "old url";
        description.size = 99;
        description.checksum = "old checksum";
        description.platformDisplayVersion = "old display";
    }

    ProductDescription description;
    ptree entry = Json(FullEntry);
};

TEST_F(ProductDescriptionTest, CopiesEveryMemberOfAFullEntry)
{
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(description.name, "Server Name");
    EXPECT_EQ(description.url, "http://127.0.0.1:1/files/abc-2.1.exe");
    EXPECT_EQ(description.latestVersion, "2.1.0.7");
    EXPECT_EQ(description.productPageUrl, "https://p.example/abc");
    EXPECT_EQ(description.faqPageUrl, "https://p.example/faq");
    EXPECT_EQ(description.buyPageUrl, "https://p.example/buy");
    EXPECT_EQ(description.resourcesPageUrl, "https://p.example/res");
    EXPECT_EQ(description.platformMinVersion, "6.1");
    EXPECT_EQ(description.platformMaxVersion, "10.0");
    EXPECT_EQ(description.platformDisplayVersion, "Windows 7 or later");
    EXPECT_FALSE(description.only64Bit);
    EXPECT_EQ(description.size, 1234);
    EXPECT_EQ(description.checksum, "0123456789abcdef0123456789abcdef");
    // The full entry has no release_notes_html key, so no page address results.
    EXPECT_EQ(description.releaseNotesUrl, "");
}

TEST_F(ProductDescriptionTest, OptionalMembersFallBackToEmptyAndZero)
{
    ASSERT_TRUE(description.AddResourceServerInfo(Json(R"({"product_sku": "ABC", "name": "N",
        "permalink": "u", "version": "2.0", "resources_site_link": "site"})")));
    // With no links object at all, the product page comes from resources_site_link.
    EXPECT_EQ(description.productPageUrl, "site");
    EXPECT_EQ(description.faqPageUrl, "");
    EXPECT_EQ(description.buyPageUrl, "");
    EXPECT_EQ(description.resourcesPageUrl, "");
    EXPECT_EQ(description.platformMinVersion, "");
    EXPECT_EQ(description.platformMaxVersion, "");
    // The fixture's "old display" is gone: a missing optional key clears the field instead of
    // keeping the earlier value. The same holds for the size 99 and the old checksum below.
    EXPECT_EQ(description.platformDisplayVersion, "");
    EXPECT_EQ(description.size, 0);
    EXPECT_EQ(description.checksum, "");
}

TEST_F(ProductDescriptionTest, ScalarsOfAnyJsonTypeAreReadAsTheirText)
{
    // The tree holds true, 3 and 12345 as the text "true", "3" and "12345", and that text is what
    // the record receives.
    ASSERT_TRUE(description.AddResourceServerInfo(Json(R"({"product_sku": "ABC", "name": true,
        "permalink": "u", "version": 3, "resources_site_link": "s", "checksum": 12345})")));
    EXPECT_EQ(description.name, "true");
    EXPECT_EQ(description.latestVersion, "3");
    EXPECT_EQ(description.checksum, "12345");
}

TEST_F(ProductDescriptionTest, AnEntryOfAnotherProductChangesNothingAndLogsNothing)
{
    LogCapture log;
    const std::string before = Snapshot(description);
    // The entry's product_id of 42 does not equal the sku "ABC" either, so neither identifier
    // matches.
    entry.put("product_sku", "XYZ");
    EXPECT_FALSE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(Snapshot(description), before);
    // The parse error line contains the method name, so its absence shows that a foreign entry is
    // not treated as a faulty one.
    EXPECT_FALSE(log.Contains("AddResourceServerInfo"));
}

TEST_F(ProductDescriptionTest, ANumericProductIdMatchesTheSkuWhateverTheProductSkuSays)
{
    // The sku is compared with the text of product_id, so 123 in the JSON matches "123" here even
    // though product_sku is "OTHER".
    description.sku = "123";
    EXPECT_TRUE(description.AddResourceServerInfo(Json(R"({"product_sku": "OTHER",
        "product_id": 123, "name": "N", "permalink": "u", "version": "2.0",
        "resources_site_link": "s"})")));
    EXPECT_EQ(description.latestVersion, "2.0");
}

TEST_F(ProductDescriptionTest, AMissingRequiredKeyRejectsTheEntryUnchanged)
{
    // Each change gets both the entry and the record, because one case has to alter the sku as
    // well.
    struct Case
    {
        const char* what;
        std::function<void(ptree&, ProductDescription&)> change;
    };
    const Case cases[] = {
        {"product_sku", [](ptree& e, ProductDescription&) { e.erase("product_sku"); }},
        {"product_sku even when product_id matches",
         [](ptree& e, ProductDescription& d)
         {
             e.erase("product_sku");
             // The sku now equals product_id 42, which shows that product_sku must be present even
             // when the other identifier would match.
             d.sku = "42";
         }},
        {"permalink", [](ptree& e, ProductDescription&) { e.erase("permalink"); }},
        {"version", [](ptree& e, ProductDescription&) { e.erase("version"); }},
        {"name when the record has none", [](ptree& e, ProductDescription&) { e.erase("name"); }},
        {"resources_site_link without a product page",
         [](ptree& e, ProductDescription&)
         {
             // A tree's erase takes a key among direct children, not a dotted path, so the links
             // node has to be fetched first.
             e.get_child("links").erase("product_page");
             e.erase("resources_site_link");
         }},
        {"resources_site_link with an empty product page",
         [](ptree& e, ProductDescription&)
         {
             e.put("links.product_page.href", "");
             e.erase("resources_site_link");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Working on copies keeps one case's erased keys and altered sku out of the next.
        ProductDescription d = description;
        ptree e = entry;
        c.change(e, d);
        // Taken after the change, so that the comparison covers only what the call itself does.
        const std::string before = Snapshot(d);
        // A new capture per case lets the count below cover this one call: exactly one error line
        // for each refused entry.
        LogCapture log;
        EXPECT_FALSE(d.AddResourceServerInfo(e));
        EXPECT_EQ(Snapshot(d), before);
        EXPECT_EQ(log.Count(ParseErrorLine), 1u);
    }
}

TEST_F(ProductDescriptionTest, AKnownNameIsKeptAndThenNeedsNoNameKey)
{
    description.name = "Local Name";
    // With a name already in the record the key is not required, unlike in the missing-key cases
    // above, where the record has none.
    entry.erase("name");
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(description.name, "Local Name");

    // Even when the server offers a name, the local one stays.
    entry.put("name", "Server Name");
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(description.name, "Local Name");
}

TEST_F(ProductDescriptionTest, TheProductPageComesFromTheSiteLinkOnlyWhenItsLinkIsEmptyOrAbsent)
{
    entry.put("links.product_page.href", "");
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(description.productPageUrl, "https://site.example/abc");

    entry.get_child("links").erase("product_page");
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(description.productPageUrl, "https://site.example/abc");

    // Writing by path creates the product_page node again after the erase above. With a usable
    // link present, the site link may be missing without the entry being refused.
    entry.put("links.product_page.href", "https://p.example/abc");
    entry.erase("resources_site_link");
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(description.productPageUrl, "https://p.example/abc");
}

TEST_F(ProductDescriptionTest, SizeIsTakenFromANumberOrNumericTextAndIsZeroOtherwise)
{
    struct Case
    {
        const char* json;
        int64_t size;
    };
    // 5000000000 does not fit in 32 bits, so it proves a 64-bit read. Text must be a whole
    // integer: "12abc" and 12.5 give 0 rather than 12. The twenty-digit number exceeds the int64_t
    // maximum of 9223372036854775807 and also gives 0, as does an object.
    const Case cases[] = {
        {"1234", 1234},
        {"\"1234\"", 1234},
        {"5000000000", 5000000000},
        {"\"abc\"", 0},
        {"\"12abc\"", 0},
        {"12.5", 0},
        {"\"\"", 0},
        {"99999999999999999999", 0},
        {"{}", 0},
    };
    for (const Case& c : cases)
    {
        // The value is spliced into the JSON source so that a case can supply a number, a quoted
        // string or an object.
        ptree e = Json(std::string(R"({"product_sku": "ABC", "name": "N", "permalink": "u",
            "version": "2.0", "resources_site_link": "s", "size": )") +
                       c.json + "}");
        // One record serves all cases, so "abc" giving 0 right after 5000000000 shows that an
        // unreadable size overwrites the earlier one. The entry is still accepted.
        ASSERT_TRUE(description.AddResourceServerInfo(e)) << c.json;
        EXPECT_EQ(description.size, c.size) << c.json;
    }
    entry.erase("size");
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(description.size, 0);
}

TEST_F(ProductDescriptionTest, SixtyFourBitOnlyFollowsTheProductProperties)
{
    struct Case
    {
        const char* properties;
        const char* version;
        const char* display;
        bool only64Bit;
        const char* storedDisplay;
    };
    // Either property can set the flag: 64bit_only as true or "1", or a version at or above
    // first_64bit_only. For version 2.1, the limits 2.0 and 2.1 set it while 2.2 and an empty
    // limit do not, and 2.0 wins even over 64bit_only false. The display text then gains " 64
    // bit", unless it already says x64; an empty text becomes just that suffix, leading space
    // included.
    const Case cases[] = {
        {R"({})", "2.1", "Windows 10", false, "Windows 10"},
        {R"({"64bit_only": true})", "2.1", "Windows 10", true, "Windows 10 64 bit"},
        {R"({"64bit_only": "1"})", "2.1", "Windows 10", true, "Windows 10 64 bit"},
        {R"({"64bit_only": "0"})", "2.1", "Windows 10", false, "Windows 10"},
        {R"({"64bit_only": "yes"})", "2.1", "Windows 10", false, "Windows 10"},
        {R"({"64bit_only": false, "first_64bit_only": "2.0"})", "2.1", "Windows 10", true,
         "Windows 10 64 bit"},
        {R"({"first_64bit_only": "2.1"})", "2.1", "Windows 10", true, "Windows 10 64 bit"},
        {R"({"first_64bit_only": "2.2"})", "2.1", "Windows 10", false, "Windows 10"},
        {R"({"first_64bit_only": ""})", "2.1", "Windows 10", false, "Windows 10"},
        {R"({"64bit_only": true})", "2.1", "Windows 10 x64", true, "Windows 10 x64"},
        {R"({"64bit_only": true})", "2.1", "", true, " 64 bit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.properties) + " " + c.version + " " + c.display);
        ProductDescription d = description;
        // The properties belong to the local record; the server's entry supplies only the version
        // and the display text.
        d.properties = Json(c.properties);
        ptree e = entry;
        e.put("version", c.version);
        e.put("platform_display_version", c.display);
        ASSERT_TRUE(d.AddResourceServerInfo(e));
        EXPECT_EQ(d.only64Bit, c.only64Bit);
        EXPECT_EQ(d.platformDisplayVersion, c.storedDisplay);
    }
}

TEST_F(ProductDescriptionTest, ReleaseNotesWriteNoPageWhileTheResourcesFolderIsUndefined)
{
    // The undefined folder leaves the bare "temp", which must not appear in
    // the working folder.
    TempDir work;
    // The current folder is shared by the whole process, so it is remembered here and put back
    // before the checks and before the temporary folder object goes away.
    const boost::filesystem::path previous = boost::filesystem::current_path();
    boost::filesystem::current_path(work.Path());
    LogCapture log;
    // The literal is split because a hex escape takes in every hex digit that follows, and the f
    // of "features" would otherwise join \x9C. The bytes are UTF-8 curly quotes.
    entry.put("release_notes_html", "<p>New \xE2\x80\x9C"
                                    "features\xE2\x80\x9D</p>");
    const bool updated = description.AddResourceServerInfo(entry);
    boost::filesystem::current_path(previous);

    EXPECT_TRUE(updated);
    EXPECT_EQ(description.releaseNotesUrl, "");
    EXPECT_EQ(description.latestVersion, "2.1.0.7");
    EXPECT_TRUE(log.Contains("Resources Folder not yet defined"));
    // Covers both a page file and a "temp" folder, since either would make the working folder
    // non-empty.
    EXPECT_TRUE(boost::filesystem::is_empty(work.Path()));
}

TEST_F(ProductDescriptionTest, ReleaseNotesThatAreNotUtf8AreLoggedAndTheEntryIsStillTaken)
{
    LogCapture log;
    description.releaseNotesUrl = "file:///old.html";
    // In UTF-8, E9 starts a three-byte sequence, but "<" follows it, so the text is invalid.
    // Setting it on the tree directly avoids sending those bytes through the JSON parser.
    entry.put("release_notes_html", "<p>caf\xE9</p>");
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    // The earlier address is cleared, so the record does not pair the new version with old notes.
    EXPECT_EQ(description.releaseNotesUrl, "");
    EXPECT_EQ(description.latestVersion, "2.1.0.7");
    // The expected text spans a line break, so it also fixes the order: the folder line comes
    // directly after the UTF-8 message.
    EXPECT_EQ(log.Count("Quorvel::UpdateManager::ProductDescription::AddResourceServerInfo"
                        "release notes are not valid UTF-8\n[LOG] ## dest_dir = temp"),
              1u);
}

TEST_F(ProductDescriptionTest, EmptyReleaseNotesDoNotAskForTheResourcesFolder)
{
    LogCapture log;
    // Empty notes behave like absent ones, and the folder lookup that would log a message is not
    // reached.
    entry.put("release_notes_html", "");
    ASSERT_TRUE(description.AddResourceServerInfo(entry));
    EXPECT_EQ(description.releaseNotesUrl, "");
    EXPECT_FALSE(log.Contains("Resources Folder not yet defined"));
}

// What a resources server answers for the products ABC and DEF.
const char* const ResourcesAnswer = R"({"resources": RESOURCES, "generated": "2026-01-01"})";
// Has no product_id and gives its size as quoted text, whereas the other entry has a numeric id, a
// numeric size and a site link instead of a product page.
const std::string EntryAbc =
    R"({"product_sku": "ABC", "name": "Alpha", "permalink": "http://h/alpha-3.0.exe",
        "version": "3.0", "links": {"product_page": {"href": "http://h/alpha"}}, "size": "4096",
        "checksum": "00112233445566778899aabbccddeeff"})";
const std::string EntryDef =
    R"({"product_sku": "DEF", "product_id": 17, "name": "Delta", "permalink": "http://h/delta.zip",
        "version": "1.2.3", "resources_site_link": "http://h/delta", "size": 77})";

std::string AnswerWith(const std::string& resources)
{
    std::string answer = ResourcesAnswer;
    // The search is case-sensitive, so it skips the lowercase key "resources" and finds the
    // placeholder, whose length is the 9 replaced here.
    return answer.replace(answer.find("RESOURCES"), 9, resources);
}

// The answer's "resources" members, fetched as the engine fetches them.
std::vector<ProductDescription> FetchAndApply(const std::string& answer, std::string& target)
{
    TestServer server;
    Response response;
    response.body = answer;
    server.Serve("/api/resources/soft/ABC%3BDEF/windows/latest", response);
    HttpTransfer transfer;
    ptree tree;
    const std::string url =
        BuildResourcesUrl(server.Url(""), "soft", {"ABC", "DEF"}, "windows", "latest");
    EXPECT_TRUE(transfer.GetJson(url, tree, FieldMap()));
    target = server.LastRequest().target;

    std::vector<ProductDescription> products(2);
    products[0].sku = "ABC";
    products[1].sku = "17";
    for (ProductDescription& product : products)
    {
        product.type = "soft";
        for (const auto& member : tree.get_child("resources"))
            product.AddResourceServerInfo(member.second);
    }
    return products;
}

TEST(ResourcesAnswer, EachProductTakesItsOwnEntryFromTheServersAnswer)
{
    for (const std::string& resources : {"[" + EntryAbc + ", " + EntryDef + "]",
                                         // The same entries as members of an object.
                                         "{\"a\": " + EntryAbc + ", \"b\": " + EntryDef + "}"})
    {
        SCOPED_TRACE(resources);
        std::string target;
        const std::vector<ProductDescription> products =
            FetchAndApply(AnswerWith(resources), target);
        EXPECT_EQ(target, "/api/resources/soft/ABC%3BDEF/windows/latest");
        EXPECT_EQ(products[0].name, "Alpha");
        EXPECT_EQ(products[0].latestVersion, "3.0");
        EXPECT_EQ(products[0].url, "http://h/alpha-3.0.exe");
        EXPECT_EQ(products[0].productPageUrl, "http://h/alpha");
        EXPECT_EQ(products[0].size, 4096);
        EXPECT_EQ(products[0].checksum, "00112233445566778899aabbccddeeff");
        EXPECT_EQ(products[1].name, "Delta");
        EXPECT_EQ(products[1].latestVersion, "1.2.3");
        EXPECT_EQ(products[1].url, "http://h/delta.zip");
        EXPECT_EQ(products[1].productPageUrl, "http://h/delta");
        EXPECT_EQ(products[1].size, 77);
    }
}
} // namespace
} // namespace Quorvel::Testing
