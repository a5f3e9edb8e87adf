#include "resources-server/src/AnswerJson.h"

#include "updatemanager/release/JsonFile.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace Quorvel::Tools
{
std::string WriteEntry(const boost::property_tree::ptree& entry)
{
    std::ostringstream text;
    boost::property_tree::write_json(text, entry, false);
    std::string result = text.str();
    while (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}

std::string WriteAnswer(const std::vector<std::string>& entries)
{
    std::string answer = "{\"resources\": [";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (i != 0)
            answer += ", ";
        answer += entries[i];
    }
    return answer + "]}\n";
}

bool ReadEntries(const std::string& answer, std::vector<std::string>& entries,
                 std::string& error)
{
    boost::property_tree::ptree tree;
    std::vector<std::string> found;
    try
    {
        // Read as the updater reads answers: an answer nested too deep for
        // it is refused before the reader's recursion can exhaust the stack.
        UpdateManager::ParseJsonText(answer, "<unspecified file>", tree);
        auto resources = tree.get_child_optional("resources");
        if (!resources)
        {
            error = "no \"resources\" member";
            return false;
        }
        // A member that is no object cannot be written back; the whole answer
        // is then refused rather than passed on in part.
        for (const auto& member : *resources)
            found.push_back(WriteEntry(member.second));
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        error = e.what();
        return false;
    }
    entries.insert(entries.end(), found.begin(), found.end());
    return true;
}
} // namespace Quorvel::Tools
