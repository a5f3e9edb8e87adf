/*
 * Loads JSON into a property tree, from a file or from text in memory; the file route reads the
 * whole text and then takes the memory route, so one nesting limit holds for both.
 */
#include "JsonFile.h"

#include "platform/JsonReader.h"
#include "platform/RegularFile.h"

#include <boost/property_tree/json_parser.hpp>


namespace Quorvel::UpdateManager
{
void ReadJsonFile(const std::string& path, boost::property_tree::ptree& tree)
{
    std::string text;
    if (!Platform::ReadRegularFile(path, text, MaximumJsonFileSize))
        throw boost::property_tree::json_parser_error("cannot open file", path, 0);
    ParseJsonText(text, path, tree);
}

void ParseJsonText(const std::string& text, const std::string& sourceName,
                   boost::property_tree::ptree& tree)
{
    Platform::ParseJsonText(text, sourceName, MaximumJsonNesting, tree);
}
} // namespace Quorvel::UpdateManager
