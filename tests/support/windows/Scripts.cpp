#include "tests/support/ScriptSystem.h"

#include "platform/CommandLine.h"
#include "platform/windows/WideText.h"
#include "tests/support/TempDir.h"

#include <windows.h>

#include <stdexcept>

namespace Quorvel::Testing
{
namespace
{
// cmd.exe reads a batch file in the OEM code page, while the tests' paths are
// UTF-8: a path (the user's name, the temporary folder) is
// written in the OEM form, and its '%' doubled so that cmd.exe expands none.
std::string BatchText(const std::string& path)
{
    const std::wstring wide = Platform::Windows::WideFromUtf8(path);
    if (wide.empty())
        return std::string();
    BOOL lost = FALSE;
    const int size = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
    std::string oem(static_cast<size_t>(size), '\0');
    if (size <= 0 ||
        WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), oem.data(), size, nullptr, &lost) != size ||
        lost)
        throw std::runtime_error("no OEM form of " + path + " for a batch file");
    std::string escaped;
    for (char c : oem)
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

std::string Quoted(const std::string& path)
{
    return "\"" + BatchText(path) + "\"";
}

// ping waits a second between its echoes; loopback answers at once.
std::string SleepLine(long long seconds)
{
    return "ping -n " + std::to_string(seconds + 1) + " 127.0.0.1 >nul";
}

// The batch file that a Later step starts.
std::string LaterScript(const std::string& path, size_t index)
{
    return path + ".later" + std::to_string(index) + ".bat";
}

void AddStep(std::vector<std::string>& lines, const Script::Step& step, size_t index,
             const std::string& path)
{
    const std::string label = "step" + std::to_string(index);
    switch (step.kind)
    {
    case Script::StepKind::Record:
        // "echo." prints an empty line for no arguments, where "echo " prints
        // "ECHO is off." (wine's cmd.exe knows no "echo("); the redirection
        // comes first so that an open quote in %* cannot take it in.
        lines.push_back(">>" + Quoted(step.file) + " echo.%*");
        return;
    case Script::StepKind::Touch:
        lines.push_back("type nul >>" + Quoted(step.file));
        return;
    case Script::StepKind::Append:
        lines.push_back(">>" + Quoted(step.file) + " echo." + BatchText(step.text));
        return;
    case Script::StepKind::Sleep:
        lines.push_back(SleepLine((step.duration.count() + 999) / 1000));
        return;
    case Script::StepKind::Later:
        if (path.empty())
            throw std::logic_error("a Later step needs Script::WriteTo");
        // A process of the script's own job, which the script does not wait for.
        lines.push_back("start \"\" /b " + Quoted(LaterScript(path, index)));
        return;
    case Script::StepKind::WaitFor:
        lines.push_back("set /a waited=0");
        lines.push_back(":" + label);
        lines.push_back("if exist " + Quoted(step.file) + " goto " + label + "done");
        lines.push_back("if %waited% geq " + std::to_string(step.duration.count() / 1000) + " goto " +
                        label + "done");
        lines.push_back(SleepLine(1));
        lines.push_back("set /a waited+=1");
        lines.push_back("goto " + label);
        lines.push_back(":" + label + "done");
        return;
    }
    throw std::logic_error("unknown script step");
}

std::string WithoutCarriageReturn(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
} // namespace

std::string ScriptExtension()
{
    return ".bat";
}

void WriteSystemScript(const std::string& path, const std::string&, const std::string& windowsBody)
{
    std::string text;
    for (char c : windowsBody)
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ScriptSystem::WriteRunnable(path, text);
}

namespace ScriptSystem
{
std::vector<std::string> Lines(const std::vector<Script::Step>& steps, int exitCode,
                               const std::string& path)
{
    std::vector<std::string> lines{"@echo off"};
    for (size_t i = 0; i < steps.size(); ++i)
        AddStep(lines, steps[i], i, path);
    lines.push_back("exit /b " + std::to_string(exitCode));
    return lines;
}

void WriteCompanions(const std::vector<Script::Step>& steps, const std::string& path)
{
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const Script::Step& step = steps[i];
        if (step.kind != Script::StepKind::Later)
            continue;
        WriteFile(LaterScript(path, i), "@echo off\r\n" + SleepLine((step.duration.count() + 999) / 1000) +
                                            "\r\ntype nul >>" + Quoted(step.file) + "\r\n");
    }
}

std::string LineEnd()
{
    return "\r\n";
}

std::string CommentLine(std::size_t length)
{
    // A line that starts with a colon is a label, which cmd.exe skips.
    return length == 0 ? std::string() : ":" + std::string(length - 1, ':');
}

void WriteRunnable(const std::string& path, const std::string& text)
{
    // Windows runs a file by its extension: there is nothing to mark.
    WriteFile(path, text);
}

std::vector<std::string> ArgumentsOfLine(const std::string& line)
{
    return Platform::SplitCommandLine(WithoutCarriageReturn(line));
}

std::string RunOfLine(const std::string& line)
{
    return WithoutCarriageReturn(line);
}
} // namespace ScriptSystem
} // namespace Quorvel::Testing
