#pragma once

// A release folder in a temporary folder and the means to publish into it
// with the real resources-server program.

#include "common/BuildSettings.h"

#include "tests/support/AnswerSchema.h"
#include "tests/support/Md5.h"
#include "tests/support/TempDir.h"
#include "tests/resources-server/support/ToolProcess.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
inline std::string SomeBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

inline boost::property_tree::ptree ParseJson(const std::string& text)
{
    boost::property_tree::ptree tree;
    std::istringstream stream(text);
    boost::property_tree::read_json(stream, tree);
    return tree;
}

class ReleaseFixture : public ::testing::Test
{
protected:
    std::string Folder() const { return temp / "site"; }

    // Path of a file of the release folder, from its '/'-separated name.
    std::string SitePath(const std::string& relative) const { return Folder() + "/" + relative; }

    std::string AnswerPath(const std::string& sku, const std::string& channel = "",
                           const std::string& type = "soft",
                           const std::string& platform = BuildSettings::PlatformWord) const
    {
        const std::string prefix = channel.empty() ? "" : "channels/" + channel + "/";
        return SitePath(prefix + "api/resources/" + type + "/" + sku + "/" + platform +
                        "/latest");
    }

    // An installer file of `size` bytes outside the release folder.
    std::string MakeInstaller(const std::string& name, size_t size, unsigned seed = 7)
    {
        const std::string path = temp / name;
        WriteFile(path, SomeBytes(size, seed));
        return path;
    }

    ToolRun Publish(const std::string& sku, const std::string& version,
                    const std::string& installer, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{"publish",   "--folder",  Folder(), "--sku",
                                           sku,         "--version", version,  "--installer",
                                           installer};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ToolRun run = RunTool(arguments);
        // Every answer a test publishes is held to the documented schema.
        if (run.exitCode == 0)
        {
            EXPECT_EQ(AnswerFileProblems({PublishedAnswerPath(run.out)}), "") << run.out;
        }
        return run;
    }

    // Publishes and fails the test when publishing fails.
    void MustPublish(const std::string& sku, const std::string& version,
                     const std::string& installer, std::vector<std::string> extra = {})
    {
        const ToolRun run = Publish(sku, version, installer, std::move(extra));
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // The single entry of a SKU's stored answer.
    boost::property_tree::ptree StoredEntry(const std::string& sku, const std::string& channel = "")
    {
        const auto answer = ParseJson(ReadFile(AnswerPath(sku, channel)));
        const auto& resources = answer.get_child("resources");
        EXPECT_EQ(resources.size(), 1u);
        return resources.front().second;
    }

    TempDir temp;
};
} // namespace Quorvel::Testing
