#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace Quorvel::UpdateManager
{
// The property-tree JSON reader recurses once per nesting level, so a
// document nested some ten thousand levels deep exhausts the stack. These
// read as that reader does, with its error texts ("source(line): message"),
// and refuse a document nested deeper than MaximumJsonNesting with the text
// "nesting too deep". Both throw boost::property_tree::json_parser_error.
inline constexpr int MaximumJsonNesting = 256;
void ReadJsonFile(const std::string& path, boost::property_tree::ptree& tree);
// `sourceName` stands where the file name would in error texts.
void ParseJsonText(const std::string& text, const std::string& sourceName,
                   boost::property_tree::ptree& tree);
} // namespace Quorvel::UpdateManager
