#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// The engine's JSON documents (answers, confirm files, scanner and version
// files), read by Platform::ParseJsonText: the property-tree reader's error
// texts ("source(line): message"), and a document nested deeper than
// MaximumJsonNesting refused with the text "nesting too deep". Both throw
// boost::property_tree::json_parser_error.
inline constexpr int MaximumJsonNesting = 256;
// ReadJsonFile reads only a regular file of at most this size (64 MiB): a
// FIFO or device in the file's place is refused at once, like a missing
// file, with the text "cannot open file".
inline constexpr uint64_t MaximumJsonFileSize = uint64_t(64) << 20;
void ReadJsonFile(const boost::filesystem::path& path, boost::property_tree::ptree& tree);
// `sourceName` stands where the file name would in error texts.
void ParseJsonText(const std::string& text, const std::string& sourceName,
                   boost::property_tree::ptree& tree);
} // namespace Quorvel::UpdateManager
