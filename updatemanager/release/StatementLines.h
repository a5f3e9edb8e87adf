#pragma once

#include <cstddef>
#include <string>

namespace Quorvel::UpdateManager
{
// Reads a statement's lines one after another, each "NAME VALUE\n" with the
// name the caller expects next.
class StatementLines
{
public:
    StatementLines(const std::string& text, size_t start) : text(text), position(start) {}

    bool Line(const char* name, std::string& value)
    {
        const size_t end = text.find('\n', position);
        const std::string prefix = std::string(name) + " ";
        if (end == std::string::npos || text.compare(position, prefix.size(), prefix) != 0)
            return false;
        value = text.substr(position + prefix.size(), end - position - prefix.size());
        position = end + 1;
        return true;
    }
    // A line that only some statements hold: read when it is next.
    bool OptionalLine(const char* name, const std::string& value)
    {
        const std::string line = std::string(name) + " " + value + "\n";
        if (text.compare(position, line.size(), line) != 0)
            return false;
        position += line.size();
        return true;
    }
    bool AtEnd() const { return position == text.size(); }

private:
    const std::string& text;
    size_t position;
};
} // namespace Quorvel::UpdateManager
