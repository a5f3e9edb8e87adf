#include "updatemanager/src/EventSource.h"
#include "updatemanager/src/Events.h"
#include "updatemanager/src/ProductDefinition.h"
#include "updatemanager/src/ProductKey.h"
#include "updatemanager/src/ProductStatus.h"
#include "updatemanager/release/Version.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

struct VersionCase
{
    const char* text;
    uint64_t expected;
};

class VersionNumbers : public testing::TestWithParam<VersionCase>
{
};

constexpr uint64_t V(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    return a << 48 | b << 32 | c << 16 | d;
}

TEST_P(VersionNumbers, ParseToFourSixteenBitParts)
{
    EXPECT_EQ(ParseVersion(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, VersionNumbers,
    testing::Values(VersionCase{"1.2", V(1, 2, 0, 0)}, VersionCase{"1.2.0.0", V(1, 2, 0, 0)},
                    VersionCase{"2.1", V(2, 1, 0, 0)}, VersionCase{"1.2.3.4", V(1, 2, 3, 4)},
                    VersionCase{"1.2.3.4.5", V(1, 2, 3, 4)}, VersionCase{"1.2.3.x", 0},
                    VersionCase{"5", 0}, VersionCase{"10", 0}, VersionCase{"abc", 0},
                    VersionCase{"not_installed", 0}, VersionCase{"", 0},
                    VersionCase{"1.70000", 0}, VersionCase{"1.65535", V(1, 65535, 0, 0)},
                    VersionCase{"1.65536", 0}, VersionCase{"99999999999999999999.1", 0},
                    VersionCase{"1..2", V(1, 2, 0, 0)}, VersionCase{"1.2.", 0},
                    VersionCase{".1.2", 0}, VersionCase{"+1.2", V(1, 2, 0, 0)},
                    VersionCase{"-1.2", V(65535, 2, 0, 0)}, VersionCase{"1.-0", V(1, 0, 0, 0)},
                    VersionCase{"1.+", 0}, VersionCase{"1. 2", 0}, VersionCase{"1.2a", 0},
                    VersionCase{"300.2.1.7", V(300, 2, 1, 7)}));

TEST(VersionNumbers, PartsAfterTheFourthAreIgnoredEvenWhenInvalid)
{
    EXPECT_EQ(ParseVersion("1.2.3.4.garbage"), ParseVersion("1.2.3.4"));
}

TEST(ProductStatusNames, NameEveryValueAndRejectOthers)
{
    EXPECT_STREQ(ProductStatusName(ProductStatus::Unknown), "unknown");
    EXPECT_STREQ(ProductStatusName(ProductStatus::UpToDate), "up-to-date");
    EXPECT_STREQ(ProductStatusName(ProductStatus::InstallerAvailable), "installer available");
    EXPECT_STREQ(ProductStatusName(ProductStatus::UnsupportedPlatform),
                 "latest update doesn't support this OS");
    EXPECT_STREQ(ProductStatusName(ProductStatus::Error), "error");
    for (int value : {17, -1, 1000})
        EXPECT_STREQ(ProductStatusName(static_cast<ProductStatus>(value)), "<error state unknown>");
}

TEST(ProductKeys, OrderBySkuThenTypeByteByByte)
{
    const ProductKey aSoft{"A", "soft"}, aManual{"A", "manual"}, lowerA{"a", "soft"},
        bSoft{"B", "soft"}, ab{"AB", "soft"};
    EXPECT_NE(aSoft, aManual);
    EXPECT_TRUE(aManual < aSoft);
    EXPECT_TRUE(bSoft < lowerA); // 'B' sorts before 'a'
    EXPECT_TRUE(aSoft < ab);     // a prefix sorts first
    std::map<ProductKey, int> table{{aSoft, 1}, {aManual, 2}};
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.count(ProductKey{"A", "soft"}), 1u);
}

TEST(UninstallerState, FindsTheFirstExistingCandidate)
{
    TempDir dir;
    WriteFile(dir / "second", "");
    ProductDefinition definition;
    definition.uninstallers = {dir / "first", dir / "second", dir / "third"};
    WriteFile(dir / "third", "");
    definition.UpdateUninstallerState();
    EXPECT_TRUE(definition.uninstallerFound);
    EXPECT_EQ(definition.uninstallerIndex, 1);
}

TEST(UninstallerState, NoneExistingOrBelowTheMinimumVersionIsNotFound)
{
    TempDir dir;
    WriteFile(dir / "present", "");
    ProductDefinition definition;
    definition.uninstallers = {dir / "missing"};
    definition.uninstallerIndex = 3;
    definition.UpdateUninstallerState();
    EXPECT_FALSE(definition.uninstallerFound);
    EXPECT_EQ(definition.uninstallerIndex, 0);

    definition.uninstallers = {dir / "present"};
    definition.uninstallerMinVersion = "2.0";
    definition.localVersion = "1.9";
    definition.UpdateUninstallerState();
    EXPECT_FALSE(definition.uninstallerFound);
    definition.localVersion = "2.0.0.0";
    definition.UpdateUninstallerState();
    EXPECT_TRUE(definition.uninstallerFound);
}

struct Recorder : Quorvel::IEventListener<ProductChangedEvent>
{
    explicit Recorder(std::vector<std::pair<const Recorder*, std::string>>& log) : log(log) {}
    void OnEvent(const ProductChangedEvent& event) override { log.emplace_back(this, event.sku); }
    std::vector<std::pair<const Recorder*, std::string>>& log;
};

TEST(EventSources, DeliverOncePerListenerInAddressOrder)
{
    std::vector<std::pair<const Recorder*, std::string>> log;
    std::vector<Recorder> listeners(3, Recorder(log));
    Quorvel::EventSource<ProductChangedEvent> source;
    source.Raise({"none", "soft"}); // no listeners: nothing happens
    source.AddListener(&listeners[2]);
    source.AddListener(&listeners[0]);
    source.AddListener(&listeners[1]);
    source.AddListener(&listeners[0]);
    source.Raise({"A", "soft"});
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].first, &listeners[0]);
    EXPECT_EQ(log[1].first, &listeners[1]);
    EXPECT_EQ(log[2].first, &listeners[2]);

    log.clear();
    source.RemoveListener(&listeners[1]);
    source.RemoveListener(&listeners[1]);
    source.Raise({"B", "soft"});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].second, "B");
}
} // namespace
} // namespace Quorvel::Testing
