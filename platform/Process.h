#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace Quorvel::Platform
{
struct ProcessOutcome
{
    bool started = false;   // the program could be started
    bool exited = false;    // it ended by itself (not by a signal)
    int exitCode = -1;      // valid when exited
    int signal = 0;         // the signal that ended it, when it did not exit (POSIX)
    bool timedOut = false;  // it outlived its time-out and was ended
    std::string startError; // why it could not be started (the system's message), when not
    bool elevated = false;  // started with administrator rights after the system asked for them
    bool declined = false;  // not started: the user refused the administrator prompt
    // Why the processes the program starts are out of reach (no job object on
    // Windows): then only the program itself is waited for and ended.
    std::string groupError;
    bool Succeeded() const { return started && exited && exitCode == 0; }
};

// How long a program may run. A zero timeout waits for ever. Past the
// timeout the program and every process it started in its group are asked
// to end (SIGTERM on POSIX; on Windows the job object is terminated, which
// has no polite step), and ended for good once `grace` has passed too.
struct ProcessLimits
{
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds grace{std::chrono::seconds(5)};
};

// Starts `program` (no PATH search, no shell) with `arguments` as its argv
// (argv[0] included), the same environment, and waits for it to end. The
// child gets standard input, output and error and no other descriptor or
// handle of this process (this holds for ReplaceProcess too).
ProcessOutcome RunAndWait(const std::string& program, const std::vector<std::string>& arguments);

// Runs a Windows-style command line: split by the C run-time rules, the first
// argument names the program.
ProcessOutcome RunCommandLineAndWait(const std::string& commandLine);
// The same with the program named apart: `program` is started, whatever the
// command line's first argument reads as (it still becomes argv[0]).
ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine);
// The same under limits (the installer runs): when the system answers that
// the program needs administrator rights (Windows), it is started again
// through the shell's "runas" verb, which asks the user; a refusal leaves it
// not started and `declined`. The program runs as the leader of a process group
// (on Windows: in a job object) of its own, so that a time-out reaches the
// processes it started as well. The run ends when every process of the group
// (job) has ended, not when the program alone has: an installer that hands
// off to a child and exits is still installing. The outcome keeps the
// program's own exit code; a group that outlives the time-out is ended and
// the outcome timed out. Blocks the calling thread at most timeout + grace
// (plus the time to reap the program); with no time-out, as long as the group
// lives.
ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine,
                                     const ProcessLimits& limits);

// Replaces the process with `program` and `arguments` (argv[0] included).
// Returns only when that fails.
void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments);

// Replaces the process as Windows' _execv does with `parts` (the first names
// the program, each already quoted as wanted): the new command line is the
// parts joined by single spaces, nothing added. On POSIX that command line,
// split by the C run-time rules, is the argument vector. Returns only when
// the program cannot be started.
void ReplaceProcessWithCommandLine(const std::string& program, const std::vector<std::string>& parts);

// Sets the owner's execute bit of a file (a download has none). False on error.
bool MakeOwnerExecutable(const std::string& path);
} // namespace Quorvel::Platform
