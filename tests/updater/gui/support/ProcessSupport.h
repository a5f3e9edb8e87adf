#pragma once

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
// A child process with its standard output and error collected. The
// environment given adds to (or overrides) the test's own.
class ChildProcess
{
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool IsRunning() const;
    // Waits up to timeoutMs; true when the child has ended.
    bool Wait(int timeoutMs);
    // The exit code once ended; -1 before.
    int ExitCode() const { return exitCode; }
    // Complete once Wait answered true.
    std::string Output() const;
    std::string Errors() const;
    // SIGINT, then SIGKILL.
    void Terminate();
    void Kill();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int exitCode = -1;
};

// The environment of an updater run by a test: the given display and home,
// log lines at info and up appended to logFile, and Downloads inside that home
// (the test's own download folder setting must not leak in).
std::map<std::string, std::string> UpdaterEnvironment(const std::string& display,
                                                      const std::string& home,
                                                      const std::string& logFile);

// An X server of the test's own (Xvfb), so that windows, screenshots and
// synthetic clicks of one test cannot meet those of another running at the
// same time.
class PrivateDisplay
{
public:
    PrivateDisplay(int width = 1280, int height = 800);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool IsRunning() const { return !name.empty(); }
    // For DISPLAY, for instance ":12".
    const std::string& Name() const { return name; }

private:
    std::unique_ptr<ChildProcess> server;
    std::string name;
};
} // namespace Quorvel::Testing
