#include "updatemanager/release/JsonFile.h"

#include "platform/JsonReader.h"
#include "platform/RegularFile.h"

#include <boost/property_tree/json_parser.hpp>


namespace Quorvel::UpdateManager
{
void ReadJsonFile(const boost::filesystem::path& path, boost::property_tree::ptree& tree)
{
    std::string text;
    if (!Platform::ReadRegularFile(path.string(), text, MaximumJsonFileSize))
        throw boost::property_tree::json_parser_error("cannot open file", path.string(), 0);
    ParseJsonText(text, path.string(), tree);
}

void ParseJsonText(const std::string& text, const std::string& sourceName,
                   boost::property_tree::ptree& tree)
{
    Platform::ParseJsonText(text, sourceName, MaximumJsonNesting, tree);
}
} // namespace Quorvel::UpdateManager
