/*
 * Collects a script's steps, renders them as text for the system's shell and reads back what the
 * runs recorded. The builder calls only store; TextAt renders through ScriptSystem and adds the
 * padding, for both Text and WriteTo. The reading functions split a file into lines and leave the
 * parsing of records to ScriptSystem.
 */
#include "tests/support/Scripts.h"

#include "tests/support/ScriptSystem.h"
#include "tests/support/TempDir.h"

#include <stdexcept>

namespace Quorvel::Testing
{
Script& Script::Record(const std::string& record)
{
    steps.push_back({StepKind::Record, record, "", {}});
    return *this;
}

Script& Script::Touch(const std::string& file)
{
    steps.push_back({StepKind::Touch, file, "", {}});
    return *this;
}

Script& Script::Append(const std::string& file, const std::string& text)
{
    steps.push_back({StepKind::Append, file, text, {}});
    return *this;
}

Script& Script::Sleep(std::chrono::milliseconds duration)
{
    steps.push_back({StepKind::Sleep, "", "", duration});
    return *this;
}

Script& Script::WaitFor(const std::string& file, std::chrono::seconds atMost)
{
    steps.push_back({StepKind::WaitFor, file, "", atMost});
    return *this;
}

Script& Script::Later(std::chrono::milliseconds delay, const std::string& file)
{
    steps.push_back({StepKind::Later, file, "", delay});
    return *this;
}

Script& Script::Exit(int code)
{
    // Kept apart from the steps, so the exit stays last wherever this is called; a second call
    // replaces the code.
    exitCode = code;
    return *this;
}

Script& Script::PaddedTo(std::size_t bytes)
{
    paddedTo = bytes;
    return *this;
}

std::string Script::Text() const
{
    return TextAt("");
}

std::string Script::TextAt(const std::string& path) const
{
    const std::string end = ScriptSystem::LineEnd();
    std::string text;
    for (const std::string& line : ScriptSystem::Lines(steps, exitCode, path))
        text += line + end;
    if (paddedTo == 0 || text.size() == paddedTo)
        return text;
    // After the exit line: comment lines of at most 72 characters that the
    // shell never reaches; the last one takes what is left.
    const std::size_t longest = 72;
    // With a one-byte line end and 100 bytes missing, one full line takes 73 and leaves 27, filled
    // below by a comment of 26 characters. The spare 8 keep the loop from leaving a very short
    // rest.
    while (paddedTo > text.size() && paddedTo - text.size() > longest + end.size() + 8)
        text += ScriptSystem::CommentLine(longest) + end;
    if (paddedTo >= text.size() + end.size())
        text += ScriptSystem::CommentLine(paddedTo - text.size() - end.size()) + end;
    // Holds when the text was too long from the start or the gap is smaller than a line end.
    if (text.size() != paddedTo)
        throw std::logic_error("a script of " + std::to_string(text.size()) +
                               " bytes cannot be padded to " + std::to_string(paddedTo));
    return text;
}

void Script::WriteTo(const std::string& path) const
{
    // A padding that does not fit throws before the script itself is written, but after its
    // companions are.
    ScriptSystem::WriteCompanions(steps, path);
    ScriptSystem::WriteRunnable(path, TextAt(path));
}

std::vector<std::string> RecordedRuns(const std::string& record)
{
    // A record that does not exist reads as empty and gives no runs.
    std::vector<std::string> runs;
    for (const std::string& line : SplitLines(ReadFile(record)))
        runs.push_back(ScriptSystem::RunOfLine(line));
    return runs;
}

std::vector<std::vector<std::string>> RecordedArguments(const std::string& record)
{
    std::vector<std::vector<std::string>> runs;
    for (const std::string& line : SplitLines(ReadFile(record)))
        runs.push_back(ScriptSystem::ArgumentsOfLine(line));
    return runs;
}

std::vector<std::string> WrittenLines(const std::string& file)
{
    std::vector<std::string> lines = SplitLines(ReadFile(file));
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    return lines;
}
} // namespace Quorvel::Testing
