#include "tests/resources-server/support/ReleaseFixture.h"

#include <boost/filesystem/operations.hpp>

#include <mutex>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

class PublishOrder : public ReleaseFixture
{
};

// Versions compare as numbers, so 3.10 is the highest; whichever publish
// ends last, the answer names it and the installer it names is there.
TEST_F(PublishOrder, PublishesAtOnceLeaveTheHighestVersionLive)
{
    const std::string installer = MakeInstaller("setup.exe", 300000);
    std::vector<std::thread> publishers;
    std::mutex lock;
    std::vector<ToolRun> runs;
    for (int minor = 1; minor <= 10; ++minor)
        publishers.emplace_back([&, minor] {
            ToolRun run = Publish("ABC", "3." + std::to_string(minor), installer);
            std::lock_guard<std::mutex> guard(lock);
            runs.push_back(std::move(run));
        });
    for (auto& publisher : publishers)
        publisher.join();

    for (const auto& run : runs)
    {
        if (run.exitCode != 0)
        {
            EXPECT_NE(run.err.find("is older than the published"), std::string::npos) << run.err;
        }
    }
    const auto entry = StoredEntry("ABC");
    EXPECT_EQ(entry.get<std::string>("version"), "3.10");
    EXPECT_TRUE(fs::exists(SitePath("files/ABC/3.10/setup.exe")));
}

TEST_F(PublishOrder, AnOlderVersionLeavesTheAnswerAndNoInstaller)
{
    const std::string installer = MakeInstaller("setup.exe", 1000);
    MustPublish("ABC", "3.0", installer);
    const std::string answer = ReadFile(AnswerPath("ABC"));

    const ToolRun older = Publish("ABC", "2.9.9", installer);
    EXPECT_EQ(older.exitCode, 1);
    EXPECT_NE(older.err.find("2.9.9 of ABC is older than the published 3.0"), std::string::npos)
        << older.err;
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), answer);
    EXPECT_FALSE(fs::exists(SitePath("files/ABC/2.9.9")));
    // Another channel has its own order.
    MustPublish("ABC", "2.9.9", installer, {"--channel", "beta"});
}
} // namespace
} // namespace Quorvel::Testing
