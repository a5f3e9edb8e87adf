#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>
#include <vector>

namespace Quorvel::Tools
{
// One product entry as compact JSON text.
std::string WriteEntry(const boost::property_tree::ptree& entry);

// {"resources": [entries...]}; an empty list gives {"resources": []}, which
// the tree library's writer cannot produce.
std::string WriteAnswer(const std::vector<std::string>& entries);

// Appends the entries of a stored answer's "resources" list as JSON texts.
// False with the reason when the text is not such an answer.
bool ReadEntries(const std::string& answer, std::vector<std::string>& entries,
                 std::string& error);
} // namespace Quorvel::Tools
