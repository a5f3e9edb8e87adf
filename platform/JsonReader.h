#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace Quorvel::Platform
{
// The property-tree JSON reader recurses once per nesting level, so a
// document nested some ten thousand levels deep exhausts the stack. This
// reads `text` as that reader does, with its error texts ("source(line):
// message", `sourceName` standing for the source), but first refuses a
// document with more than `maximumNesting` arrays and objects open at once,
// with the text "nesting too deep" at the line of the first one too deep.
// Throws boost::property_tree::json_parser_error. Any thread.
void ParseJsonText(const std::string& text, const std::string& sourceName, int maximumNesting,
                   boost::property_tree::ptree& tree);
} // namespace Quorvel::Platform
