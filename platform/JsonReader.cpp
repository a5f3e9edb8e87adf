#include "platform/JsonReader.h"

#include <boost/property_tree/json_parser.hpp>

#include <sstream>

namespace Quorvel::Platform
{
namespace
{
using boost::property_tree::json_parser_error;

// The line of the first bracket that opens more than `limit` levels, or 0
// when the text stays within it. Brackets inside strings do not count.
unsigned long LineTooDeep(const std::string& text, int limit)
{
    int depth = 0;
    unsigned long line = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\n')
            ++line;
        if (inString)
        {
            // A backslash before a line end skips nothing, so the line count
            // stays right; the reader refuses such a string anyway.
            if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > limit)
            return line;
        else if (c == ']' || c == '}')
            --depth;
    }
    return 0;
}
} // namespace

void ParseJsonText(const std::string& text, const std::string& sourceName, int maximumNesting,
                   boost::property_tree::ptree& tree)
{
    if (const unsigned long line = LineTooDeep(text, maximumNesting))
        throw json_parser_error("nesting too deep", sourceName, line);
    std::istringstream input(text);
    try
    {
        boost::property_tree::read_json(input, tree);
    }
    catch (const json_parser_error& error)
    {
        // The stream reader knows no source name; give the error the one
        // the file reader would have named.
        throw json_parser_error(error.message(), sourceName, error.line());
    }
}
} // namespace Quorvel::Platform
