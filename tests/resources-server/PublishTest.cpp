#include "tests/resources-server/support/ReadOnlyFolder.h"
#include "tests/resources-server/support/ReleaseFixture.h"

#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

// Every entry of a folder with its content, so a test can tell that nothing
// at all was written.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    if (!fs::exists(folder))
        return entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries[entry.path().string()] =
            fs::is_directory(entry.path()) ? "<folder>" : ReadFile(entry.path().string());
    return entries;
}

std::vector<std::string> HiddenEntries(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            hidden.push_back(entry.path().string());
    return hidden;
}

class Publishing : public ReleaseFixture
{
};

TEST_F(Publishing, WritesEveryAnswerMemberTheUpdaterReads)
{
    const std::string installer = MakeInstaller("setup-2.1.exe", 70001);
    const std::string notes = temp / "notes.html";
    WriteFile(notes, "<h3>What\xe2\x80\x99" "s new</h3>\n<p>\xe2\x80\x9c" "Faster\xe2\x80\x9d</p>");

    MustPublish("ABC", "2.1.0.7", installer,
                {"--name", "Abc Studio", "--release-notes", notes, "--platform-min", "6.1",
                 "--platform-max", "10.0", "--platform-display", "Windows 7 or later",
                 "--product-page", "https://example.test/abc", "--faq-page",
                 "https://example.test/faq", "--buy-page", "https://example.test/buy",
                 "--resources-page", "https://example.test/res", "--base-url",
                 "https://cdn.example.test/releases/"});

    const auto entry = StoredEntry("ABC");
    EXPECT_EQ(entry.get<std::string>("product_sku"), "ABC");
    EXPECT_EQ(entry.get<std::string>("name"), "Abc Studio");
    EXPECT_EQ(entry.get<std::string>("version"), "2.1.0.7");
    EXPECT_EQ(entry.get<std::string>("permalink"),
              "https://cdn.example.test/releases/files/ABC/2.1.0.7/setup-2.1.exe");
    EXPECT_EQ(entry.get<int64_t>("size"), 70001);
    EXPECT_EQ(entry.get<std::string>("checksum"), Md5Of(ReadFile(installer)));
    EXPECT_EQ(entry.get<std::string>("platform_min_version"), "6.1");
    EXPECT_EQ(entry.get<std::string>("platform_max_version"), "10.0");
    EXPECT_EQ(entry.get<std::string>("platform_display_version"), "Windows 7 or later");
    EXPECT_EQ(entry.get<std::string>("links.product_page.href"), "https://example.test/abc");
    EXPECT_EQ(entry.get<std::string>("links.faq_page.href"), "https://example.test/faq");
    EXPECT_EQ(entry.get<std::string>("links.buy.href"), "https://example.test/buy");
    EXPECT_EQ(entry.get<std::string>("links.product_resources.href"), "https://example.test/res");
    EXPECT_EQ(entry.get<std::string>("release_notes_html"), ReadFile(notes));
    EXPECT_EQ(ReadFile(SitePath("files/ABC/2.1.0.7/setup-2.1.exe")), ReadFile(installer));
}

TEST_F(Publishing, DefaultsGiveAnEntryTheUpdaterAccepts)
{
    MustPublish("ABC", "1.0", MakeInstaller("setup.exe", 10));

    const auto entry = StoredEntry("ABC");
    // Without these two the updater refuses the entry.
    EXPECT_EQ(entry.get<std::string>("name"), "ABC");
    EXPECT_EQ(entry.get_optional<std::string>("resources_site_link"), std::string());
    EXPECT_EQ(entry.get<std::string>("permalink"),
              std::string("http://") + BuildSettings::DefaultServer + "/files/ABC/1.0/setup.exe");
    EXPECT_FALSE(entry.get_child_optional("links"));
    EXPECT_FALSE(entry.get_child_optional("release_notes_html"));
}

TEST_F(Publishing, TypeAndFileNameChooseThePaths)
{
    MustPublish("ABC", "1.0", MakeInstaller("build-output.bin", 10),
                {"--type", "plugin", "--file-name", "abc-setup.exe"});

    EXPECT_TRUE(fs::is_regular_file(AnswerPath("ABC", "", "plugin")));
    EXPECT_FALSE(fs::exists(AnswerPath("ABC")));
    EXPECT_TRUE(fs::is_regular_file(SitePath("files/ABC/1.0/abc-setup.exe")));
}

TEST_F(Publishing, AChannelGetsItsOwnAnswerAndInstallerAndLeavesTheDefaultAlone)
{
    MustPublish("ABC", "1.0", MakeInstaller("setup.exe", 100, 1));
    const std::string defaultAnswer = ReadFile(AnswerPath("ABC"));
    const std::string defaultInstaller = ReadFile(SitePath("files/ABC/1.0/setup.exe"));
    // The same version and file name, other bytes: the default release must
    // keep the installer its answer describes.
    const std::string other = MakeInstaller("setup.exe", 300, 2);

    MustPublish("ABC", "1.0", other, {"--channel", "beta", "--base-url", "http://h"});

    const auto entry = StoredEntry("ABC", "beta");
    EXPECT_EQ(entry.get<std::string>("permalink"), "http://h/channels/beta/files/ABC/1.0/setup.exe");
    EXPECT_EQ(entry.get<int64_t>("size"), 300);
    EXPECT_EQ(ReadFile(SitePath("channels/beta/files/ABC/1.0/setup.exe")), ReadFile(other));
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), defaultAnswer);
    EXPECT_EQ(ReadFile(SitePath("files/ABC/1.0/setup.exe")), defaultInstaller);
}

TEST_F(Publishing, ABadArgumentOrMissingFileChangesNothing)
{
    const std::string installer = MakeInstaller("setup.exe", 100);
    MustPublish("ABC", "1.0", installer);
    const std::string notes = temp / "notes.html";
    WriteFile(notes, "<p>fine</p>");
    const std::string badNotes = temp / "bad-notes.html";
    WriteFile(badNotes, "<p>caf\xe9</p>");  // Latin-1, not UTF-8
    const std::string spaced = MakeInstaller("my setup.exe", 10);
    const std::string empty = MakeInstaller("empty.exe", 0);

    struct Case
    {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"--folder", Folder(), "--version", "2.0", "--installer", installer}, "missing --sku"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0"}, "missing --installer"},
        {{"--sku", "ABC", "--version", "2.0", "--installer", installer}, "missing --folder"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer",
          temp / "absent.exe"},
         "is not a readable file"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer",
          temp.Path().string()},
         "is not a readable file"},
        {{"--folder", Folder(), "--sku", "../ABC", "--version", "2.0", "--installer", installer},
         "SKU '../ABC' must be"},
        {{"--folder", Folder(), "--sku", "A;B", "--version", "2.0", "--installer", installer},
         "SKU 'A;B' must be"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2 0", "--installer", installer},
         "version '2 0' must be"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2", "--installer", installer},
         "version '2' is not one the updater installs"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.1-beta", "--installer", installer},
         "version '2.1-beta' is not one the updater installs"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "1.70000", "--installer", installer},
         "version '1.70000' is not one the updater installs"},
        // The updater reads these leniently; the published text must be the plain form.
        {{"--folder", Folder(), "--sku", "ABC", "--version", "-1.2", "--installer", installer},
         "version '-1.2' is not one the updater installs"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "+1.2", "--installer", installer},
         "version '+1.2' is not one the updater installs"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "1..2", "--installer", installer},
         "version '1..2' is not one the updater installs"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "1.2.3.4.5", "--installer",
          installer},
         "version '1.2.3.4.5' is not one the updater installs"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "0.0", "--installer", installer},
         "version '0.0' is not one the updater installs"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", empty},
         "installer " + empty + " is empty"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--name", "caf\xe9"},
         "--name is not valid UTF-8"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--platform-display", "Windows \xc0\xaf"},
         "--platform-display is not valid UTF-8"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--product-page", "https://example.test/\xff"},
         "--product-page is not valid UTF-8"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "1.0", "--installer", installer},
         "version 1.0 of ABC is published already"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "1.0", "--installer", installer,
          "--replace=yes"},
         "option --replace takes no value"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--channel", ".hidden"},
         "channel '.hidden' must be"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--type", "a/b"},
         "type 'a/b' must be"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", spaced},
         "installer file name 'my setup.exe' must be"},
        // The updater keeps these names for its own files beside the download.
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--file-name", "ABC.lock"},
         "installer file name 'ABC.lock' is one the updater keeps for its own files"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--file-name", "setup.exe.Confirm"},
         "installer file name 'setup.exe.Confirm' is one the updater keeps"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--file-name", "setup.exe.partial"},
         "installer file name 'setup.exe.partial' is one the updater keeps"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--base-url", "ftp://example.test"},
         "base URL 'ftp://example.test' must begin with"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--release-notes", temp / "absent.html"},
         "release notes"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--release-notes", badNotes},
         "are not valid UTF-8"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--colour", "red"},
         "unknown option --colour"},
        {{"--folder", Folder(), "--sku", "ABC", "--sku", "DEF", "--version", "2.0",
          "--installer", installer},
         "option --sku given twice"},
        {{"--folder", Folder(), "--sku", "ABC", "--version", "2.0", "--installer", installer,
          "--name"},
         "option --name needs a value"},
        {{"--folder", Folder(), "ABC", "--version", "2.0", "--installer", installer},
         "unexpected argument 'ABC'"},
    };
    const auto before = Snapshot(Folder());
    for (const auto& testCase : cases)
    {
        std::vector<std::string> arguments{"publish"};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        const ToolRun run = RunTool(arguments);
        EXPECT_NE(run.exitCode, 0) << testCase.message;
        EXPECT_NE(run.err.find(testCase.message), std::string::npos)
            << "wanted: " << testCase.message << "\ngot: " << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_EQ(Snapshot(Folder()), before);
}

TEST_F(Publishing, IntoAMissingFolderCreatesIt)
{
    MustPublish("ABC", "1.0", MakeInstaller("setup.exe", 10));

    EXPECT_TRUE(fs::is_regular_file(AnswerPath("ABC")));
}

TEST_F(Publishing, AFailedPublishIntoAMissingFolderCreatesNoFolder)
{
    const ToolRun run = Publish("ABC", "1.0", temp / "absent.exe");

    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(Publishing, RepublishingReplacesTheAnswerWithoutAReaderEverSeeingHalfOfIt)
{
    const std::string installer = MakeInstaller("setup.exe", 1000);
    MustPublish("ABC", "1.0.0", installer);
    // A long answer makes a torn read likely if the file were written in place.
    const std::string notes = temp / "notes.html";
    WriteFile(notes, "<p>" + std::string(200000, 'x') + "</p>");

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::set<std::string> seen;
    std::vector<std::string> torn;
    std::thread reader([&] {
        while (!done)
        {
            const std::string text = ReadFile(AnswerPath("ABC"));
            ++reads;
            try
            {
                seen.insert(ParseJson(text).get<std::string>("resources..version"));
            }
            catch (const std::exception&)
            {
                torn.push_back(text.substr(0, 80));
            }
        }
    });
    std::set<std::string> published{"1.0.0"};
    for (int i = 1; i <= 15; ++i)
    {
        const std::string version = "1.0." + std::to_string(i);
        MustPublish("ABC", version, installer, {"--release-notes", notes});
        published.insert(version);
    }
    done = true;
    reader.join();

    EXPECT_TRUE(torn.empty()) << torn.size() << " torn reads, first: " << torn.front();
    EXPECT_GT(reads.load(), 15);
    for (const auto& version : seen)
        EXPECT_EQ(published.count(version), 1u) << version;
    EXPECT_EQ(StoredEntry("ABC").get<std::string>("version"), "1.0.15");
    EXPECT_TRUE(HiddenEntries(Folder()).empty());
}

TEST_F(Publishing, RepublishingAVersionNeedsReplaceAndNeverChangesALiveFile)
{
    const std::string first = MakeInstaller("first.exe", 100, 1);
    MustPublish("ABC", "1.0", first, {"--file-name", "setup.exe"});
    const std::string firstAnswer = ReadFile(AnswerPath("ABC"));
    const std::string second = MakeInstaller("second.exe", 250, 2);

    const ToolRun refused = Publish("ABC", "1.0", second, {"--file-name", "setup.exe"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("give --replace to publish it again"), std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), firstAnswer);

    // Each replacement lands under a name of its own; the bytes behind an
    // answer a client may still hold stay as they were.
    const std::string third = MakeInstaller("third.exe", 400, 3);
    MustPublish("ABC", "1.0", second, {"--replace", "--file-name", "setup.exe", "--base-url", "http://h"});
    MustPublish("ABC", "1.0", third, {"--replace", "--file-name", "setup.exe", "--base-url", "http://h"});

    EXPECT_EQ(ReadFile(SitePath("files/ABC/1.0/setup.exe")), ReadFile(first));
    EXPECT_EQ(ReadFile(SitePath("files/ABC/1.0/r2/setup.exe")), ReadFile(second));
    EXPECT_EQ(ReadFile(SitePath("files/ABC/1.0/r3/setup.exe")), ReadFile(third));
    const auto entry = StoredEntry("ABC");
    EXPECT_EQ(entry.get<std::string>("permalink"), "http://h/files/ABC/1.0/r3/setup.exe");
    EXPECT_EQ(entry.get<int64_t>("size"), 400);
    EXPECT_EQ(entry.get<std::string>("checksum"), Md5Of(ReadFile(third)));
}

TEST_F(Publishing, ReplaceOfAVersionNotYetPublishedPublishesIt)
{
    MustPublish("ABC", "1.0", MakeInstaller("setup.exe", 10), {"--replace"});

    EXPECT_TRUE(fs::is_regular_file(SitePath("files/ABC/1.0/setup.exe")));
    EXPECT_EQ(StoredEntry("ABC").get<int64_t>("size"), 10);
}

// An older version made the latest by mistake would send every client
// without a known installed version back to it.
TEST_F(Publishing, AVersionBelowTheChannelsLatestNeedsDowngrade)
{
    const std::string installer = MakeInstaller("setup.exe", 10);
    MustPublish("ABC", "2.10", installer);
    const std::string answer = ReadFile(AnswerPath("ABC"));
    const struct
    {
        const char* version;
        std::vector<std::string> extra;
        const char* message;
    } refused[] = {
        {"2.9", {}, "version 2.9 of ABC is older than the published 2.10; the answer is left as "
                    "it is; give --downgrade to make an older version the latest"},
        {"2.9.9.9", {"--replace"}, "version 2.9.9.9 of ABC is older than the published 2.10"},
    };
    for (const auto& backwards : refused)
    {
        const ToolRun run = Publish("ABC", backwards.version, installer, backwards.extra);
        EXPECT_EQ(run.exitCode, 1) << backwards.version;
        EXPECT_NE(run.err.find(backwards.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(SitePath(std::string("files/ABC/") + backwards.version)));
    }
    EXPECT_EQ(ReadFile(AnswerPath("ABC")), answer);

    // Each channel goes by its own latest.
    MustPublish("ABC", "3.0", installer, {"--channel", "beta"});
    const ToolRun beta = Publish("ABC", "2.11", installer, {"--channel", "beta"});
    EXPECT_NE(beta.err.find("older than the published 3.0"), std::string::npos) << beta.err;
    MustPublish("ABC", "2.11", installer);

    MustPublish("ABC", "2.9", installer, {"--downgrade"});
    EXPECT_EQ(StoredEntry("ABC").get<std::string>("version"), "2.9");
    MustPublish("ABC", "2.9.1", installer);
}

// The answer cannot be written: the release stays as it was, the answer
// and its file agree, and nothing the failed attempt made is left behind.
TEST_F(Publishing, AnAnswerThatCannotBeWrittenLeavesTheFolderAsItWas)
{
    MustPublish("ABC", "1.0", MakeInstaller("setup.exe", 100, 1));
    const std::string replacement = MakeInstaller("other.exe", 300, 2);
    struct Case
    {
        std::string readOnly;  // below the release folder
        std::string sku;
        std::vector<std::string> extra;
    };
    const std::vector<Case> cases{
        {"api/resources/soft/ABC/" + std::string(BuildSettings::PlatformWord), "ABC",
         {"--replace"}},
        {"api/resources/soft", "DEF", {}},  // a new SKU: its answer folder cannot be made
    };
    for (const auto& testCase : cases)
    {
        const auto before = Snapshot(Folder());
        ToolRun run;
        {
            ReadOnlyFolder locked(SitePath(testCase.readOnly));
            if (!locked.Holds())
                GTEST_SKIP() << "this system lets a read-only folder be written";
            run = Publish(testCase.sku, "1.0", replacement, testCase.extra);
        }
        EXPECT_EQ(run.exitCode, 1) << testCase.readOnly;
        EXPECT_NE(run.err.find("cannot"), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(Folder()), before) << testCase.readOnly;
    }
    const auto entry = StoredEntry("ABC");
    EXPECT_EQ(entry.get<std::string>("checksum"),
              Md5Of(ReadFile(SitePath("files/ABC/1.0/setup.exe"))));
}

TEST_F(Publishing, AnInstallerThatCannotBeWrittenLeavesNoFolderBehind)
{
    MustPublish("ABC", "1.0", MakeInstaller("setup.exe", 100, 1));
    const auto before = Snapshot(Folder());
    ToolRun run;
    {
        ReadOnlyFolder locked(SitePath("files"));
        if (!locked.Holds())
            GTEST_SKIP() << "this system lets a read-only folder be written";
        run = Publish("DEF", "2.0", MakeInstaller("def.exe", 10));
    }

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Snapshot(Folder()), before);
}
} // namespace
} // namespace Quorvel::Testing
