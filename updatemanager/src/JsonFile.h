#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree.hpp>

#include <string>

namespace Quorvel::UpdateManager
{
// The engine's JSON documents (answers, confirm files, scanner and version
// files), read by Platform::ParseJsonText: the property-tree reader's error
// texts ("source(line): message"), and a document nested deeper than
// MaximumJsonNesting refused with the text "nesting too deep". Both throw
// boost::property_tree::json_parser_error.
inline constexpr int MaximumJsonNesting = 256;
void ReadJsonFile(const boost::filesystem::path& path, boost::property_tree::ptree& tree);
// `sourceName` stands where the file name would in error texts.
void ParseJsonText(const std::string& text, const std::string& sourceName,
                   boost::property_tree::ptree& tree);
} // namespace Quorvel::UpdateManager
