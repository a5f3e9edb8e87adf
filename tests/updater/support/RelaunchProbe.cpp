/*
 * Starts the probe program with given arguments, collects its standard output and exit code, and
 * polls for the file a relaunched product writes. Both results lose their carriage returns, so
 * tests compare against the same text on every platform.
 */
#include "tests/updater/support/RelaunchProbe.h"

#include "tests/support/LaunchArguments.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <algorithm>
#include <iterator>

namespace Quorvel::Testing
{
namespace
{
// Windows programs write their text with "\r\n".
std::string WithLineFeeds(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}
} // namespace

ProbeRun RunProbe(const std::vector<std::string>& arguments)
{
    Poco::Pipe outputPipe;
    Poco::ProcessHandle handle = Poco::Process::launch(std::string(TEST_BIN_DIR) + "/relaunch_probe",
                                                       LaunchArguments(arguments), nullptr, &outputPipe,
                                                       nullptr);
    Poco::PipeInputStream output(outputPipe);
    // The output is read to its end before the wait; a child that filled the pipe while nobody
    // read it would block and never exit.
    const std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    return {handle.wait(), WithLineFeeds(text)};
}

std::string AwaitRecord(const std::string& path, const std::string& expected)
{
    std::string record;
    // A record that is still half written simply differs from `expected` and is read again. After
    // 30 s the last text read is returned, so a failed comparison shows what was there.
    WaitUntil([&] { return (record = WithLineFeeds(ReadFile(path))) == expected; },
              std::chrono::seconds(30), std::chrono::milliseconds(20));
    return record;
}
} // namespace Quorvel::Testing
