#pragma once

// The system's side of tests/support/Scripts.h (posix/ or windows/).

#include "tests/support/Scripts.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Quorvel::Testing::ScriptSystem
{
// The lines of the script at `path` (empty: not known), the exit last,
// without line ends.
std::vector<std::string> Lines(const std::vector<Script::Step>& steps, int exitCode,
                               const std::string& path);
// Writes what the steps need beside the script at `path`.
void WriteCompanions(const std::vector<Script::Step>& steps, const std::string& path);
// The system's line end.
std::string LineEnd();
// A line of exactly `length` characters (line end not counted) that the
// shell skips: a comment, or an empty line for 0.
std::string CommentLine(std::size_t length);
// Writes the text as it is and makes the file runnable.
void WriteRunnable(const std::string& path, const std::string& text);
// The arguments of one record line.
std::vector<std::string> ArgumentsOfLine(const std::string& line);
// The text of one record line as RecordedRuns gives it.
std::string RunOfLine(const std::string& line);
} // namespace Quorvel::Testing::ScriptSystem
