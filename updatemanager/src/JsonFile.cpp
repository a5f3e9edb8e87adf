#include "JsonFile.h"

#include "platform/JsonReader.h"

#include <boost/property_tree/json_parser.hpp>

#include <fstream>
#include <iterator>

namespace Quorvel::UpdateManager
{
void ReadJsonFile(const boost::filesystem::path& path, boost::property_tree::ptree& tree)
{
    // Opened through the path itself: on Windows its wide form reaches any name.
    std::ifstream stream(path.c_str());
    if (!stream)
        throw boost::property_tree::json_parser_error("cannot open file", path.string(), 0);
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    ParseJsonText(text, path.string(), tree);
}

void ParseJsonText(const std::string& text, const std::string& sourceName,
                   boost::property_tree::ptree& tree)
{
    Platform::ParseJsonText(text, sourceName, MaximumJsonNesting, tree);
}
} // namespace Quorvel::UpdateManager
