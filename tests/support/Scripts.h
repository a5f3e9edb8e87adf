#pragma once

// Programs the engine can run as installers, written by the tests: on POSIX a
// "#!/bin/sh" script made executable, on Windows a batch file run by cmd.exe.
//
//   ScriptExtension()          ".sh" or ".bat". Windows runs a file by its
//                              extension: name every script with it.
//   Script().Record(r).Exit(3).WriteTo(path)
//                              a script of steps run in order, then exit:
//     Record(record)           appends the arguments it got as one line to `record`
//     Touch(file)              creates `file` empty (or leaves it as it is)
//     Append(file, text)       appends `text` as one line to `file` (no quotes,
//                              '%', '^', '&', '|', '<', '>' in it)
//     Sleep(duration)          waits (on Windows in whole seconds, rounded up)
//     WaitFor(file, atMost)    waits until `file` exists, at most `atMost`
//     Later(delay, file)       starts a process of its own that creates `file`
//                              after `delay` (as Sleep rounds it) and goes on at once;
//                              on Windows a batch file beside the script,
//                              path + ".later<step>.bat", written by WriteTo
//     Exit(code)               the exit code, 0 by default (POSIX: 0 to 255)
//     PaddedTo(bytes)          the file padded with comment lines to exactly `bytes`
//   RecordedRuns(record)       one text per run: the arguments joined by blanks,
//                              the same text on both systems for arguments with
//                              neither blanks nor quotes. (A batch file's record is
//                              the command line's text after the program, quotes
//                              included; a shell script's has no quotes.)
//   RecordedArguments(record)  one argument list per run, as a program gets them:
//                              a shell script's exactly, a batch file's line split
//                              by the C run-time rules.
//   WrittenLines(file)         the lines of a file that Append wrote, without
//                              their line ends ("\n" or "\r\n")
//   WriteSystemScript(path, posixBody, windowsBody)
//                              a script of the system's own text (windowsBody:
//                              lines joined by "\n", written with "\r\n").
//
// A batch file's record holds the arguments as cmd.exe expands %*: '&', '|',
// '<', '>' and '^' outside double quotes are cmd.exe's own, so tests avoid
// them, and wine's cmd.exe drops blanks at the end.
// Paths written into a batch file (record, files) need a form in the OEM
// code page, which cmd.exe reads batch files in.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
std::string ScriptExtension();

class Script
{
public:
    Script& Record(const std::string& record);
    Script& Touch(const std::string& file);
    Script& Append(const std::string& file, const std::string& text);
    Script& Sleep(std::chrono::milliseconds duration);
    Script& WaitFor(const std::string& file,
                    std::chrono::seconds atMost = std::chrono::seconds(60));
    Script& Later(std::chrono::milliseconds delay, const std::string& file);
    Script& Exit(int code);
    // Throws std::logic_error from WriteTo when the script is longer already.
    Script& PaddedTo(std::size_t bytes);

    // The script's text, padded as asked (throws std::logic_error when it
    // does not fit, or on Windows for a Later step: only WriteTo knows where
    // its batch file goes).
    std::string Text() const;
    // Writes the text to `path` and makes it runnable.
    void WriteTo(const std::string& path) const;

    enum class StepKind
    {
        Record,
        Touch,
        Append,
        Sleep,
        WaitFor,
        Later,
    };
    struct Step
    {
        StepKind kind;
        std::string file;
        std::string text;
        std::chrono::milliseconds duration{0};
    };

private:
    std::string TextAt(const std::string& path) const;

    std::vector<Step> steps;
    int exitCode = 0;
    std::size_t paddedTo = 0;
};

std::vector<std::string> RecordedRuns(const std::string& record);
std::vector<std::vector<std::string>> RecordedArguments(const std::string& record);
std::vector<std::string> WrittenLines(const std::string& file);

void WriteSystemScript(const std::string& path, const std::string& posixBody,
                       const std::string& windowsBody);
} // namespace Quorvel::Testing
