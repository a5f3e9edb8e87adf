#include "scanner/JsonFile.h"

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

namespace Quorvel::UpdateManager
{
namespace
{
using boost::property_tree::json_parser_error;

// The parser recurses once per nesting level; the line of the first bracket
// too deep, or 0 when the text stays within the limit.
unsigned long LineTooDeep(const std::string& text)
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
            if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > MaximumJsonNesting)
            return line;
        else if (c == ']' || c == '}')
            --depth;
    }
    return 0;
}
} // namespace

void ReadJsonFile(const std::string& path, boost::property_tree::ptree& tree)
{
    std::ifstream stream(path.c_str());
    if (!stream)
        throw json_parser_error("cannot open file", path, 0);
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    if (const unsigned long line = LineTooDeep(text))
        throw json_parser_error("nesting too deep", path, line);
    std::istringstream input(text);
    try
    {
        boost::property_tree::read_json(input, tree);
    }
    catch (const json_parser_error& error)
    {
        // The stream reader knows no file name; give the error the one the
        // file reader would have named.
        throw json_parser_error(error.message(), path, error.line());
    }
}
} // namespace Quorvel::UpdateManager
