#pragma once

// A release folder served by Debian's nginx alone, with no project code on
// the server side: the proof that the published layout is a static site.
// Tests publish into it with the real resources-server program; nginx runs
// the repository's deploy/nginx.conf, affinity channels included.

#include "tests/resources-server/support/ReleaseFixture.h"

#include "common/BuildSettings.h"
#include "tests/support/AnswerSchema.h"
#include "tests/support/NginxTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvel::Testing
{
class StaticSiteFixture : public NginxTest
{
protected:
        // The folder nginx serves, which is the release folder.
    std::string Folder() const { return nginx->WwwRoot(); }
    // What the updater takes as --server.
    std::string ServerAddress() const { return "127.0.0.1:" + std::to_string(nginx->Port()); }

    std::string AnswerUrl(const std::string& sku, const std::string& type = "soft") const
    {
        return nginx->Url("/api/resources/" + type + "/" + sku + "/" +
                          BuildSettings::PlatformWord + "/latest");
    }

    // Publishes `bytes` as the installer `fileName` of SKU `sku`, with the
    // permalink pointing at this nginx.
    void Publish(const std::string& sku, const std::string& version, const std::string& fileName,
                 const std::string& bytes, std::vector<std::string> extra = {})
    {
        const std::string installer = temp / fileName;
        WriteFile(installer, bytes);
        std::vector<std::string> arguments{"publish",   "--folder",    Folder(),  "--sku",
                                           sku,         "--version",   version,   "--installer",
                                           installer,   "--base-url",  nginx->Url("")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ToolRun run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(AnswerFileProblems({PublishedAnswerPath(run.out)}), "") << run.out;
    }

    TempDir temp;
};
} // namespace Quorvel::Testing
