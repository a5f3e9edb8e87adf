#pragma once

#include <string>
#include <vector>

namespace Quorvel::Platform
{
struct ProcessOutcome
{
    bool started = false;   // the program could be started
    bool exited = false;    // it ended by itself (not by a signal)
    int exitCode = -1;      // valid when exited
    bool Succeeded() const { return started && exited && exitCode == 0; }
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

// Replaces the process with `program` and `arguments` (argv[0] included).
// Returns only when that fails.
void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments);

// Sets the owner's execute bit of a file (a download has none). False on error.
bool MakeOwnerExecutable(const std::string& path);
} // namespace Quorvel::Platform
