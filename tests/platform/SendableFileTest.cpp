// A file opened once and read out to connections: reads at any offset, and
// sends that take what a non-blocking connection can and tell a full one
// from a gone one.
#include "platform/SendableFile.h"

#include "tests/support/TempDir.h"

#include <Poco/Net/ServerSocket.h>
#include <boost/filesystem/operations.hpp>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using Platform::SendableFile;

std::string Numbered(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
} // namespace

TEST(SendableFile, ReadsAnyPartAndTellsItsSize)
{
    TempDir temp;
    const std::string content = Numbered(200000);
    const std::string path = (temp.Path() / "setup.exe").string();
    WriteFile(path, content);
    const SendableFile file(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 200000);
    struct Case
    {
        int64_t offset, count, expected;
    };
    for (const Case& testCase : std::vector<Case>{
             {0, 10, 10}, {123456, 4096, 4096}, {199990, 100, 10}, {200000, 10, 0}, {300000, 10, 0}})
    {
        std::string buffer(static_cast<size_t>(testCase.count), '\0');
        ASSERT_EQ(file.Read(testCase.offset, &buffer[0], testCase.count), testCase.expected)
            << testCase.offset;
        EXPECT_EQ(buffer.substr(0, static_cast<size_t>(testCase.expected)),
                  content.substr(static_cast<size_t>(std::min<int64_t>(testCase.offset, 200000)),
                                 static_cast<size_t>(testCase.expected)));
    }
    const SendableFile missing((temp.Path() / "none.exe").string());
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Size(), -1);
}

// Size and time of last write come from the one look taken at the open, so
// an answer's length and tags describe the file it sends.
TEST(SendableFile, TellsTheSizeAndWriteTimeOfTheFileAsOpened)
{
    TempDir temp;
    const boost::filesystem::path path = temp.Path() / "setup.exe";
    WriteFile(path.string(), Numbered(1000));
    const std::time_t written = 1700000000;  // 2023-11-14 22:13:20 UTC
    boost::filesystem::last_write_time(path, written);
    const SendableFile file(path.string());
    boost::filesystem::last_write_time(path, written + 60);

    EXPECT_EQ(file.Size(), 1000);
    EXPECT_EQ(file.ModifiedNanoseconds(), written * int64_t{1000000000});
    EXPECT_EQ(SendableFile(path.string()).ModifiedNanoseconds(),
              (written + 60) * int64_t{1000000000});
    EXPECT_EQ(SendableFile(temp.Path().string()).Size(), -1) << "a folder is not sendable";
}

// Whether the file opened lies inside the root is judged from the file, so
// neither ".." nor a link leads out, and the root may be named any way that
// names the same folder.
TEST(SendableFile, OpensInsideTheRootOnlyARegularFileThatLiesThere)
{
    namespace fs = boost::filesystem;
    TempDir temp;
    const fs::path site = fs::canonical(temp.Path()) / "site";
    fs::create_directories(site / "a");
    fs::create_directories(temp.Path() / "site2");
    WriteFile((site / "a" / "setup.exe").string(), "inside");
    WriteFile((temp.Path() / "site2" / "setup.exe").string(), "beside");
    WriteFile((temp.Path() / "secret.exe").string(), "outside");
    std::vector<std::string> roots{site.string(), site.string() + "/",
                                   (site / "a" / "..").string()};
    struct Case
    {
        std::string path;  // below the root
        bool opens;
    };
    std::vector<Case> cases{{"a/setup.exe", true},         {"a", false},
                            {"missing.exe", false},        {"../site2/setup.exe", false},
                            {"../secret.exe", false},      {"a/../a/setup.exe", true}};
    // Links where the system lets this user make them and follows them (wine
    // makes them but does not open through them).
    boost::system::error_code noLinks;
    fs::create_symlink(site / "a" / "setup.exe", site / "inside.exe", noLinks);
    if (!noLinks && SendableFile((site / "inside.exe").string()).Size() == 6)
    {
        fs::create_directory_symlink(site, temp.Path() / "to-site");
        fs::create_symlink(temp.Path() / "secret.exe", site / "outside.exe");
        fs::create_symlink(site / "gone.exe", site / "dangling.exe");
        fs::create_directory_symlink(temp.Path(), site / "up");
        roots.push_back((temp.Path() / "to-site").string());
        cases.insert(cases.end(), {{"inside.exe", true},
                                   {"outside.exe", false},
                                   {"dangling.exe", false},
                                   {"up/secret.exe", false},
                                   {"up/site/a/setup.exe", true}});
    }
    for (const std::string& root : roots)
        for (const Case& testCase : cases)
        {
            const SendableFile file = SendableFile::OpenInside(root, root + "/" + testCase.path);
            EXPECT_EQ(file.IsOpen(), testCase.opens) << root << " " << testCase.path;
            if (testCase.opens)
            {
                EXPECT_EQ(file.Size(), 6) << root << " " << testCase.path;
            }
        }
}

TEST(SendableFile, SendsWhatAConnectionTakesAndFailsOnceItHasGone)
{
    TempDir temp;
    const std::string content = Numbered(32 * 1024 * 1024);
    const std::string path = (temp.Path() / "big.exe").string();
    WriteFile(path, content);
    const SendableFile file(path);
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::StreamSocket client(Poco::Net::SocketAddress::IPv4);
    client.setReceiveBufferSize(8192);
    client.connect(listener.address());
    Poco::Net::StreamSocket server = listener.acceptConnection();
    server.setBlocking(false);
    const auto handle = static_cast<uintptr_t>(server.impl()->sockfd());

    // A client that reads nothing fills the buffers: the send then takes none.
    int64_t sent = 0;
    int64_t took = 1;
    for (int i = 0; i < 10000 && took > 0 && sent < 32 * 1024 * 1024; ++i)
        sent += took = file.SendTo(handle, sent, 65536);
    ASSERT_EQ(took, 0) << "a full connection is not a failed one";
    ASSERT_GT(sent, 0);
    std::string received(static_cast<size_t>(sent), '\0');
    client.setReceiveTimeout(Poco::Timespan(10, 0));
    for (int64_t got = 0; got < sent;)
        got += client.receiveBytes(&received[static_cast<size_t>(got)], static_cast<int>(sent - got));
    EXPECT_TRUE(received == content.substr(0, static_cast<size_t>(sent)));

    client.close();
    for (int i = 0; i < 100 && took >= 0; ++i)
    {
        took = file.SendTo(handle, sent, 65536);
        sent += std::max<int64_t>(took, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(took, -1) << "still sending to a closed connection";
}
} // namespace Quorvel::Testing
