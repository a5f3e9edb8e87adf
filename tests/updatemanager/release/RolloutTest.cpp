// Who a staged rollout reaches: about the share of many installations, the
// same ones each time for one release, kept when the share is raised.

#include "updatemanager/release/Rollout.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

// 1000 installation ids of the drawn form, the same in every run.
std::vector<std::string> SimulatedIds()
{
    std::mt19937_64 random(31);
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i)
    {
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx",
                      static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        ids.push_back(text);
    }
    return ids;
}

std::set<std::string> Reached(const std::vector<std::string>& ids, const std::string& version,
                              int share)
{
    std::set<std::string> reached;
    for (const std::string& id : ids)
        if (IsInRollout(id, "ABC", version, share))
            reached.insert(id);
    return reached;
}

TEST(Rollout, ReachesAboutTheShareOfInstallationsAndTheSameOnesEachTime)
{
    const std::vector<std::string> ids = SimulatedIds();
    for (int share : {1, 20, 50, 90})
    {
        const std::set<std::string> reached = Reached(ids, "2.1", share);
        // Far outside the binomial spread of a fair hash (four standard deviations).
        const double expected = share * 10.0;
        const double spread = 4 * std::sqrt(1000 * share / 100.0 * (1 - share / 100.0));
        EXPECT_NEAR(static_cast<double>(reached.size()), expected, spread) << share << "%";
        EXPECT_EQ(Reached(ids, "2.1", share), reached) << share << "%";
    }
    EXPECT_TRUE(Reached(ids, "2.1", 0).empty());
    EXPECT_EQ(Reached(ids, "2.1", 100).size(), ids.size());
}

TEST(Rollout, RaisingTheShareKeepsEveryoneItReached)
{
    const std::vector<std::string> ids = SimulatedIds();
    std::set<std::string> before;
    for (int share = 0; share <= 100; share += 5)
    {
        const std::set<std::string> now = Reached(ids, "2.1", share);
        for (const std::string& id : before)
            EXPECT_EQ(now.count(id), 1u) << id << " lost at " << share << "%";
        before = now;
    }
}

TEST(Rollout, EachReleaseAndProductDrawsItsOwnInstallations)
{
    const std::vector<std::string> ids = SimulatedIds();
    const std::set<std::string> first = Reached(ids, "2.1", 20);
    const std::set<std::string> next = Reached(ids, "2.2", 20);
    std::set<std::string> otherProduct;
    for (const std::string& id : ids)
        if (IsInRollout(id, "XYZ", "2.1", 20))
            otherProduct.insert(id);
    // The same fifth every time would make the same users try each release first.
    EXPECT_NE(first, next);
    EXPECT_NE(first, otherProduct);
}

TEST(Rollout, WithoutAnIdOnlyAFullShareReaches)
{
    EXPECT_TRUE(IsInRollout("", "ABC", "2.1", 100));
    EXPECT_FALSE(IsInRollout("", "ABC", "2.1", 99));
}

TEST(Rollout, TheEntrysShareIsAWholePercentAndAnythingElseHoldsTheReleaseBack)
{
    const struct
    {
        const char* entry;
        int share;
        bool halted;
    } cases[] = {
        {R"({"version": "2.1"})", 100, false},
        {R"({"rollout": 20})", 20, false},
        {R"({"rollout": "20"})", 20, false},
        {R"({"rollout": 0, "rollout_halted": true})", 0, true},
        {R"({"rollout": 100, "rollout_halted": false})", 100, false},
        {R"({"rollout": 101})", 0, false},
        {R"({"rollout": -5})", 0, false},
        {R"({"rollout": 20.5})", 0, false},
        {R"({"rollout": "all"})", 0, false},
        {R"({"rollout": ""})", 0, false},
    };
    for (const auto& each : cases)
    {
        std::istringstream text(each.entry);
        boost::property_tree::ptree entry;
        boost::property_tree::read_json(text, entry);
        EXPECT_EQ(ReadRolloutShare(entry), each.share) << each.entry;
        EXPECT_EQ(IsRolloutHalted(entry), each.halted) << each.entry;
    }
}
} // namespace
} // namespace Quorvel::Testing
