#include "resources-server/src/Options.h"

#include "common/NearestName.h"

namespace Quorvel::Tools
{
namespace
{
std::string Suggestion(const std::string& name, const std::set<std::string>& known,
                       const std::set<std::string>& flags)
{
    std::vector<std::string> names(known.begin(), known.end());
    names.insert(names.end(), flags.begin(), flags.end());
    const std::string meant = NearestName(name, names);
    return meant.empty() ? "" : " (did you mean --" + meant + "?)";
}
} // namespace

bool Options::Parse(const std::vector<std::string>& arguments,
                    const std::set<std::string>& known, std::string& error,
                    const std::set<std::string>& flags)
{
    values.clear();
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument.compare(0, 2, "--") != 0 || argument.size() == 2)
        {
            error = "unexpected argument '" + argument + "'";
            return false;
        }
        std::string name = argument.substr(2);
        std::string value;
        const size_t equals = name.find('=');
        bool inlineValue = equals != std::string::npos;
        if (inlineValue)
        {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const bool flag = flags.count(name) != 0;
        if (known.count(name) == 0 && !flag)
        {
            error = "unknown option --" + name + Suggestion(name, known, flags);
            return false;
        }
        if (values.count(name) != 0)
        {
            error = "option --" + name + " given twice";
            return false;
        }
        if (flag && inlineValue)
        {
            error = "option --" + name + " takes no value";
            return false;
        }
        if (!inlineValue && !flag)
        {
            if (i + 1 == arguments.size())
            {
                error = "option --" + name + " needs a value";
                return false;
            }
            value = arguments[++i];
        }
        values[name] = value;
    }
    return true;
}

bool Options::Has(const std::string& name) const
{
    return values.count(name) != 0;
}

std::string Options::Get(const std::string& name, const std::string& fallback) const
{
    auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}
} // namespace Quorvel::Tools
