#pragma once

// Runs the built resources-server as a real process: one-shot commands with
// their output collected, and a server in the background whose log lines are
// read as it writes them.

#include "tests/support/Polling.h"
#include "tests/support/TestCertificates.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
inline const std::string ResourcesServerPath = std::string(TEST_BIN_DIR) + "/resources-server";

struct ToolRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Waits at most `timeout` for the process to end; kills it after that.
inline int WaitBounded(const Poco::ProcessHandle& handle, std::chrono::milliseconds timeout)
{
    int code = -1;
    if (WaitUntil([&] { return (code = handle.tryWait()) != -1; }, timeout,
                  std::chrono::milliseconds(10)))
        return code;
    ADD_FAILURE() << "process " << handle.id() << " did not end in time";
    Poco::Process::kill(handle.id());
    return handle.wait();
}

inline ToolRun RunTool(const std::vector<std::string>& arguments)
{
    Poco::Pipe out, err;
    Poco::ProcessHandle handle =
        Poco::Process::launch(ResourcesServerPath, arguments, nullptr, &out, &err);
    ToolRun run;
    // Stderr is read on its own thread so neither pipe can fill and stall.
    std::thread errReader([&] {
        Poco::PipeInputStream stream(err);
        Poco::StreamCopier::copyToString(stream, run.err);
    });
    Poco::PipeInputStream outStream(out);
    Poco::StreamCopier::copyToString(outStream, run.out);
    errReader.join();
    run.exitCode = WaitBounded(handle, std::chrono::seconds(60));
    return run;
}

// Sends a signal by name ("TERM", "INT") through the system's kill program.
inline void SendSignal(Poco::ProcessHandle::PID pid, const std::string& signal)
{
    Poco::ProcessHandle kill =
        Poco::Process::launch("/bin/kill", {"-s", signal, std::to_string(pid)});
    WaitBounded(kill, std::chrono::seconds(10));
}

// `resources-server serve` on a free loopback port. Stopped (SIGTERM) when
// the object goes, if the test has not stopped it. A `launcher` (a program
// and its arguments, such as prlimit's) starts it by replacing itself with it.
class ServerProcess
{
public:
    explicit ServerProcess(const std::string& folder,
                           const std::vector<std::string>& extraArguments = {},
                           const std::vector<std::string>& launcher = {})
    {
        std::vector<std::string> arguments{"serve", "--folder", folder, "--port", "0"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        std::string program = ResourcesServerPath;
        if (!launcher.empty())
        {
            arguments.insert(arguments.begin(), ResourcesServerPath);
            arguments.insert(arguments.begin(), launcher.begin() + 1, launcher.end());
            program = launcher.front();
        }
        handle = std::make_unique<Poco::ProcessHandle>(
            Poco::Process::launch(program, arguments, nullptr, &out, &out));
        reader = std::thread([this] { ReadLines(); });
        WaitForLines(1, std::chrono::seconds(20));
        const std::vector<std::string> started = Lines();
        if (started.empty())
            return;
        const std::string& first = started.front();
        const size_t colon = first.rfind(':');
        if (first.rfind("serving ", 0) == 0 && colon != std::string::npos)
            port = static_cast<uint16_t>(std::stoi(first.substr(colon + 1)));
        if (first.find(" on https://") != std::string::npos)
            scheme = "https";
    }

    ~ServerProcess()
    {
        if (running)
            Stop("TERM");
    }

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    Poco::ProcessHandle::PID Pid() const { return handle->id(); }
    // 0 when the server did not report that it listens.
    uint16_t Port() const { return port; }
    // "http://127.0.0.1:PORT", or https:// when it serves TLS.
    std::string BaseUrl() const { return scheme + "://127.0.0.1:" + std::to_string(port); }

    // Signals the server and waits (bounded) for it to end: its exit code.
    int Stop(const std::string& signal)
    {
        running = false;
        SendSignal(handle->id(), signal);
        const int code = WaitBounded(*handle, std::chrono::seconds(20));
        reader.join();
        return code;
    }

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }

    bool WaitForLines(size_t count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> guard(lock);
        return added.wait_for(guard, timeout, [&] { return lines.size() >= count || ended; });
    }

private:
    void ReadLines()
    {
        Poco::PipeInputStream stream(out);
        std::string line;
        while (std::getline(stream, line))
        {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back(line);
            added.notify_all();
        }
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        added.notify_all();
    }

    Poco::Pipe out;
    std::unique_ptr<Poco::ProcessHandle> handle;
    std::thread reader;
    mutable std::mutex lock;
    mutable std::condition_variable added;
    std::vector<std::string> lines;
    bool ended = false;
    bool running = true;
    uint16_t port = 0;
    std::string scheme = "http";
};

// A server for `folder`, over TLS with the test certificate when `tls` says
// so; a start that gives no port fails the test.
inline std::unique_ptr<ServerProcess> StartServerProcess(const std::string& folder, bool tls,
                                                         std::vector<std::string> options,
                                                         const std::vector<std::string>& launcher = {})
{
    if (tls)
    {
        const CertificateFiles& files = TestCertificates::Shared().Localhost();
        options.insert(options.end(), {"--tls-cert", files.certificate, "--tls-key", files.key});
    }
    auto server = std::make_unique<ServerProcess>(folder, options, launcher);
    EXPECT_NE(server->Port(), 0) << "server did not start";
    return server;
}
} // namespace Quorvel::Testing
