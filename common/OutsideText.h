#pragma once

#include <string>

namespace Quorvel
{
// The one rule for text that comes from outside (server answers, header
// fields, file names, proxy texts) on its way into a log or console line:
// every byte that is not printable ASCII is written as \xHH, and '"' and '\'
// as \" and \\, so such text can neither end a line, start one, nor move a
// terminal's cursor, and a quoted field stays one field.
std::string EscapeOutsideText(const std::string& text);

// A block of outside lines (a header dump, an error body) for one log entry:
// each line (LF or CRLF ended) escaped as above, lines joined by a newline
// and `indent`, so no line of the block can look like a line of its own.
std::string EscapeOutsideBlock(const std::string& text, const std::string& indent = "  ");
} // namespace Quorvel
