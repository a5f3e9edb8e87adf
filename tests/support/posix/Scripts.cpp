/*
 * Turns the steps of a test script into lines for /bin/sh and reads back what a Record step wrote.
 * Lines gives one line for each step and ends with the exit code. Record ends each argument with
 * the separator byte and ArgumentsOfLine splits at the same byte, so the two must change together.
 */
#include "tests/support/ScriptSystem.h"

#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

namespace Quorvel::Testing
{
namespace
{
// Each argument ends with a unit separator, which no test argument holds, so
// that the record keeps them apart exactly.
const char Separator = '\x1f';

// Single quotes stop the shell from expanding anything. A quote in the text closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Seconds(std::chrono::milliseconds duration)
{
    char text[32];
    // 1500 ms gives 1.500 and 50 ms gives 0.050.
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

std::string StepLine(const Script::Step& step)
{
    switch (step.kind)
    {
    case Script::StepKind::Record:
        // Octal 037 is the Separator byte. The braces put loop and echo under one redirection, and
        // echo ends the line even when there are no arguments.
        return "{ for argument in \"$@\"; do printf '%s\\037' \"$argument\"; done; echo; } >> " +
               Quoted(step.file);
    case Script::StepKind::Touch:
        return ": >> " + Quoted(step.file);
    case Script::StepKind::Append:
        return "printf '%s\\n' " + Quoted(step.text) + " >> " + Quoted(step.file);
    case Script::StepKind::Sleep:
        return "sleep " + Seconds(step.duration);
    case Script::StepKind::Later:
        // The subshell runs in the background, so the script goes on at once and may exit before
        // the file appears.
        return "( sleep " + Seconds(step.duration) + "; : >> " + Quoted(step.file) + " ) &";
    case Script::StepKind::WaitFor:
        // One turn takes about 50 ms, so 2000 ms allows 40 turns. Running out of turns is no
        // error: the next step runs anyway.
        return "i=0; while [ ! -e " + Quoted(step.file) + " ] && [ $i -lt " +
               std::to_string(step.duration.count() / 50) + " ]; do sleep 0.05; i=$((i+1)); done";
    }
    throw std::logic_error("unknown script step");
}
} // namespace

std::string ScriptExtension()
{
    return ".sh";
}

void WriteSystemScript(const std::string& path, const std::string& posixBody, const std::string&)
{
    WriteScript(path, posixBody);
}

namespace ScriptSystem
{
std::vector<std::string> Lines(const std::vector<Script::Step>& steps, int exitCode,
                               const std::string&)
{
    std::vector<std::string> lines{"#!/bin/sh"};
    for (const Script::Step& step : steps)
        lines.push_back(StepLine(step));
    lines.push_back("exit " + std::to_string(exitCode));
    return lines;
}

// A Later step runs inside the script itself, so there is no second file to write.
void WriteCompanions(const std::vector<Script::Step>&, const std::string&) {}

std::string LineEnd()
{
    return "\n";
}

std::string CommentLine(std::size_t length)
{
    // The hash counts towards the length: 5 gives #xxxx.
    return length == 0 ? std::string() : "#" + std::string(length - 1, 'x');
}

void WriteRunnable(const std::string& path, const std::string& text)
{
    WriteFile(path, text);
    if (::chmod(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + path + " executable");
}

std::vector<std::string> ArgumentsOfLine(const std::string& line)
{
    std::vector<std::string> arguments;
    std::string argument;
    for (char c : line)
    {
        if (c != Separator)
        {
            argument += c;
            continue;
        }
        // Two separators in a row give an empty argument, which is kept; text after the last
        // separator is dropped.
        arguments.push_back(argument);
        argument.clear();
    }
    return arguments;
}

std::string RunOfLine(const std::string& line)
{
    std::string run;
    for (const std::string& argument : ArgumentsOfLine(line))
        run += (run.empty() ? "" : " ") + argument;
    return run;
}
} // namespace ScriptSystem
} // namespace Quorvel::Testing
