#include "tests/updater/gui/support/ProcessSupport.h"

#include "tests/support/Polling.h"

#include <Poco/Exception.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
// Collects a pipe's data on a thread of its own, so that a child never
// blocks on a full pipe while the test waits for it.
class PipeReader
{
public:
    explicit PipeReader(Poco::Pipe pipe) : pipe(std::move(pipe)), thread([this] { Run(); }) {}
    ~PipeReader() { Join(); }

    void Join()
    {
        if (thread.joinable())
            thread.join();
    }

    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }

private:
    void Run()
    {
        char buffer[4096];
        for (;;)
        {
            const int n = pipe.readBytes(buffer, sizeof(buffer));
            if (n <= 0)
                return;
            // Locked only after the blocking read returns, so Text can copy what has arrived while
            // the child is silent.
            std::lock_guard<std::mutex> lock(mutex);
            text.append(buffer, static_cast<size_t>(n));
        }
    }

    Poco::Pipe pipe;
    mutable std::mutex mutex;
    std::string text;
    // Declared last: Run starts as soon as this is built and uses the pipe, mutex and text, which
    // must exist by then.
    std::thread thread;
};
} // namespace

// Members initialise in declaration order, so the child is launched first and a launch that throws
// leaves no reader thread behind.
struct ChildProcess::Impl
{
    Impl(const std::string& program, const std::vector<std::string>& arguments,
         const Poco::Process::Env& environment, Poco::Pipe out, Poco::Pipe err)
        : handle(Poco::Process::launch(program, arguments, nullptr, &out, &err, environment)),
          output(out),
          errors(err)
    {
        // The readers' copies share these pipes. While this process held a write end open, they
        // would never see end of file and Join would hang.
        out.close(Poco::Pipe::CLOSE_WRITE);
        err.close(Poco::Pipe::CLOSE_WRITE);
    }

    Poco::ProcessHandle handle;
    PipeReader output;
    PipeReader errors;
    // Set only by Wait; until then a child that has exited by itself still counts as not ended
    // here.
    bool ended = false;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment)
{
    Poco::Process::Env env(environment.begin(), environment.end());
    Poco::Pipe out;
    Poco::Pipe err;
    impl = std::make_unique<Impl>(program, arguments, env, out, err);
}

ChildProcess::~ChildProcess()
{
    if (!impl->ended)
    {
        Kill();
        Wait(10000);
    }
}

bool ChildProcess::IsRunning() const
{
    return !impl->ended && Poco::Process::isRunning(impl->handle);
}

bool ChildProcess::Wait(int timeoutMs)
{
    const auto ended = [this] {
        // The exit status can be collected only once, so later calls must not ask the handle
        // again.
        if (impl->ended)
            return true;
        // A running child answers -1; an ended one its code.
        const int code = impl->handle.tryWait();
        // An answer of -1 counts as running only if the process still exists; otherwise the child
        // is taken as ended and exitCode stays -1.
        if (code == -1 && Poco::Process::isRunning(impl->handle))
            return false;
        exitCode = code;
        impl->ended = true;
        return true;
    };
    if (!WaitUntil(ended, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(10)))
        return false;
    impl->output.Join();
    impl->errors.Join();
    return true;
}

std::string ChildProcess::Output() const
{
    return impl->output.Text();
}

std::string ChildProcess::Errors() const
{
    return impl->errors.Text();
}

void ChildProcess::Terminate()
{
    // Once the child has been waited for, the system may give its id to another process, which
    // must not get the signal.
    if (impl->ended)
        return;
    try
    {
        Poco::Process::requestTermination(impl->handle.id());
    }
    catch (const Poco::Exception&)
    {
        // Already gone.
    }
}

void ChildProcess::Kill()
{
    if (impl->ended)
        return;
    try
    {
        Poco::Process::kill(impl->handle);
    }
    catch (const Poco::Exception&)
    {
        // Already gone.
    }
}

PrivateDisplay::PrivateDisplay(int width, int height)
{
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x24";
    try
    {
        server = std::make_unique<ChildProcess>(
            "/usr/bin/Xvfb",
            std::vector<std::string>{"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp",
                                     "-noreset"},
            std::map<std::string, std::string>{});
    }
    catch (const Poco::Exception&)
    {
        // Leaves server null and name empty, so IsRunning answers false and the destructor has
        // nothing to stop.
        return;
    }
    // Xvfb writes the number it chose, followed by a line end, once it
    // accepts clients.
    WaitUntil(
        [this] {
            // Ends the wait early if the server quits; name then stays empty, as it does on
            // timeout.
            if (!server->IsRunning())
                return true;
            const std::string out = server->Output();
            // Without the line end the number may be cut short: "1" could be the start of "12\n",
            // which gives ":12".
            if (out.empty() || out.back() != '\n')
                return false;
            name = ":" + out.substr(0, out.size() - 1);
            return true;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
}

PrivateDisplay::~PrivateDisplay()
{
    if (server == nullptr)
        return;
    // Asked politely, the server removes its socket and lock file.
    server->Terminate();
    if (!server->Wait(5000))
        server->Kill();
    // Collects the server after a kill; returns at once if the first wait succeeded.
    server->Wait(10000);
}
std::map<std::string, std::string> UpdaterEnvironment(const std::string& display,
                                                      const std::string& home,
                                                      const std::string& logFile)
{
    std::map<std::string, std::string> environment{
        {"DISPLAY", display},
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"QUORVEL_LOG", "0"},
        {"QUORVEL_LOG_LEVEL", "1"},
        {"QUORVEL_LOG_FILE", logFile},
    };
    // The child inherits the test's variables, so one that is set here has to be overridden; an
    // unset one needs no entry.
    if (std::getenv("XDG_DOWNLOAD_DIR") != nullptr)
        environment["XDG_DOWNLOAD_DIR"] = home + "/Downloads";
    return environment;
}
} // namespace Quorvel::Testing
