#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace Quorvel::UpdateManager
{
// Reads a JSON file into a tree as the property-tree reader does, with the
// same error texts ("file(line): message"), and additionally refuses a
// document nested deeper than MaximumJsonNesting, whose parse would exhaust
// the stack. Throws boost::property_tree::json_parser_error.
inline constexpr int MaximumJsonNesting = 256;
void ReadJsonFile(const std::string& path, boost::property_tree::ptree& tree);
} // namespace Quorvel::UpdateManager
