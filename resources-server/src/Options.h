#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// The options of one sub-command: "--name value" or "--name=value", each
// option taking a value and given at most once; a flag ("--name") takes none.
class Options
{
public:
    // False with a one-line reason for an unknown or repeated option, a
    // missing value or a stray argument; `known` and `flags` list names
    // without "--".
    bool Parse(const std::vector<std::string>& arguments, const std::set<std::string>& known,
               std::string& error, const std::set<std::string>& flags = {});

    bool Has(const std::string& name) const;
    std::string Get(const std::string& name, const std::string& fallback = "") const;

private:
    std::map<std::string, std::string> values;
};
} // namespace Quorvel::Tools
