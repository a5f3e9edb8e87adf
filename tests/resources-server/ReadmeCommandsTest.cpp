// The vendor's commands of the README, run by the shell as a reader types
// them, in a folder laid out as the README assumes: build/bin beside the
// release folder, the installer in dist/, the notes in notes.html.
#include "tests/support/Polling.h"
#include "tests/support/ReadmeCommands.h"
#include "tests/resources-server/support/HttpFetch.h"
#include "tests/resources-server/support/ReleaseFixture.h"

#include "updatemanager/release/ReleaseSignature.h"

#include <Poco/Exception.h>

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <mutex>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

constexpr uint16_t ReadmePort = 8642;
const std::string AnswerTarget =
    std::string("/api/resources/soft/ABC/") + BuildSettings::PlatformWord + "/latest";
const std::string InstallerTarget = "/files/ABC/2.1.0/abc-setup-2.1.0.exe";

// A command line given to /bin/sh in a folder, with its standard output and
// error read as they come.
class ShellCommand
{
public:
    ShellCommand(const std::string& command, const std::string& folder)
        : handle(Poco::Process::launch("/bin/sh", {"-c", command}, folder, nullptr, &out, &out)),
          reader([this] { Read(); })
    {
    }

    ~ShellCommand()
    {
        if (!HasEnded())
        {
            Poco::Process::kill(handle);
            handle.wait();
        }
        if (reader.joinable())
            reader.join();
    }

    ShellCommand(const ShellCommand&) = delete;
    ShellCommand& operator=(const ShellCommand&) = delete;

    // The exit code; the command is killed when it does not end in time.
    // Afterwards Output() holds everything the command wrote.
    int Finish(std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        if (!ended)
            exitCode = WaitBounded(handle, timeout);
        ended = true;
        // The pipe ends when the command has gone; its last bytes may still be in flight.
        if (reader.joinable())
            reader.join();
        return exitCode;
    }

    // A child is waited for once only: the system forgets it then.
    bool HasEnded()
    {
        if (!ended)
        {
            exitCode = handle.tryWait();
            ended = exitCode != -1;
        }
        return ended;
    }
    Poco::ProcessHandle::PID Id() const { return handle.id(); }

    std::string Output() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return output;
    }

private:
    void Read()
    {
        Poco::PipeInputStream stream(out);
        char buffer[4096];
        while (stream.read(buffer, sizeof(buffer)) || stream.gcount() > 0)
        {
            std::lock_guard<std::mutex> guard(lock);
            output.append(buffer, static_cast<size_t>(stream.gcount()));
        }
    }

    Poco::Pipe out;
    Poco::ProcessHandle handle;
    bool ended = false;
    int exitCode = -1;
    mutable std::mutex lock;
    std::string output;
    std::thread reader;
};

bool Answers(uint16_t port)
{
    try
    {
        return Fetch(port, AnswerTarget).status == 200;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

class ReadmeCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(temp / "build");
        fs::create_directory_symlink(TEST_BIN_DIR, temp / "build/bin");
        fs::create_directories(temp / "dist");
        installer = SomeBytes(150000, 3);
        WriteFile(temp / "dist/abc-setup-2.1.0.exe", installer);
        notes = "<h3>Abc Studio 2.1</h3><p>Faster start.</p>\n";
        WriteFile(temp / "notes.html", notes);
    }

    std::string Release(const std::string& relative) const
    {
        return temp / ("releases/" + relative);
    }

    // Publishes with the README's command and fails the test when that fails.
    void PublishAsTheReadmeDoes()
    {
        ShellCommand publish(Readme::Publish, temp.Path().string());
        ASSERT_EQ(publish.Finish(), 0) << publish.Output();
    }

    TempDir temp;
    std::string installer;
    std::string notes;
};

TEST_F(ReadmeCommands, TheReadmeShowsTheCommandsRunHere)
{
    for (const std::string& command :
         {Readme::Publish, Readme::Serve, Readme::Keygen, Readme::PublishSigned})
        EXPECT_EQ(Readme::TextsNotShowing(command), 0) << command;
}

TEST_F(ReadmeCommands, PublishWritesTheAnswerAndTheInstallerWhereTheReadmeSays)
{
    PublishAsTheReadmeDoes();

    const auto answer = ParseJson(ReadFile(
        Release(std::string("api/resources/soft/ABC/") + BuildSettings::PlatformWord + "/latest")));
    ASSERT_EQ(answer.get_child("resources").size(), 1u);
    const auto entry = answer.get_child("resources").front().second;
    EXPECT_EQ(entry.get<std::string>("product_sku"), "ABC");
    EXPECT_EQ(entry.get<std::string>("name"), "Abc Studio");
    EXPECT_EQ(entry.get<std::string>("version"), "2.1.0");
    EXPECT_EQ(entry.get<std::string>("permalink"),
              "https://updates.example.com/files/ABC/2.1.0/abc-setup-2.1.0.exe");
    EXPECT_EQ(entry.get<int64_t>("size"), 150000);
    EXPECT_EQ(entry.get<std::string>("checksum"), Md5Of(installer));
    EXPECT_EQ(entry.get<std::string>("release_notes_html"), notes);
    EXPECT_TRUE(ReadFile(Release("files/ABC/2.1.0/abc-setup-2.1.0.exe")) == installer);
}

TEST_F(ReadmeCommands, KeygenAndTheSignedPublishGiveAReleaseThePrintedKeyVerifies)
{
    ShellCommand keygen(Readme::Keygen, temp.Path().string());
    ASSERT_EQ(keygen.Finish(), 0) << keygen.Output();
    const std::string key = ReadFile(temp / "keys/release-signing.pub");
    ASSERT_EQ(key.size(), 65u);
    EXPECT_NE(keygen.Output().find(key), std::string::npos) << "the key is printed";
    EXPECT_NE(keygen.Output().find("-DUPDATER_PUBLIC_KEYS=" + key.substr(0, 64)), std::string::npos)
        << keygen.Output();
    ShellCommand publish(Readme::PublishSigned, temp.Path().string());
    ASSERT_EQ(publish.Finish(), 0) << publish.Output();

    const auto answer = ParseJson(ReadFile(
        Release(std::string("api/resources/soft/ABC/") + BuildSettings::PlatformWord + "/latest")));
    const auto entry = answer.get_child("resources").front().second;
    EXPECT_TRUE(Quorvel::UpdateManager::IsSignedByAny({key.substr(0, 64)},
                                                      entry.get<std::string>("statement"),
                                                      entry.get<std::string>("signature")));
}

TEST_F(ReadmeCommands, ServeAnswersOnTheReadmesPortUntilCtrlC)
{
    PublishAsTheReadmeDoes();
    // exec: the signal goes to the server itself, as Ctrl-C would.
    ShellCommand serve("exec " + Readme::Serve, temp.Path().string());
    WaitUntil([&] { return Answers(ReadmePort) || serve.HasEnded(); }, std::chrono::seconds(20),
              std::chrono::milliseconds(20));
    if (serve.HasEnded() &&
        serve.Output().find("cannot serve on 127.0.0.1:8642") != std::string::npos)
        GTEST_SKIP() << "port 8642 is taken by another program: " << serve.Output();
    ASSERT_TRUE(Answers(ReadmePort)) << serve.Output();

    const auto entry =
        ParseJson(Fetch(ReadmePort, AnswerTarget).body).get_child("resources").front().second;
    EXPECT_EQ(entry.get<std::string>("version"), "2.1.0");
    const Fetched part = Fetch(ReadmePort, InstallerTarget, {{"Range", "bytes=100000-"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_TRUE(part.body == installer.substr(100000));

    SendSignal(serve.Id(), "INT");
    EXPECT_EQ(serve.Finish(std::chrono::seconds(20)), 0);
    EXPECT_FALSE(Answers(ReadmePort));
    // The address first, a line per request, "stopped" last.
    const std::string output = serve.Output();
    EXPECT_EQ(output.rfind("serving ", 0), 0u) << output;
    EXPECT_NE(output.find("\"GET " + InstallerTarget + " HTTP/1.1\" 206 50000 "),
              std::string::npos)
        << output;
    EXPECT_EQ(output.substr(output.size() - 8), "stopped\n") << output;
}
} // namespace
} // namespace Quorvel::Testing
