#include "tests/support/ManPage.h"

#include <regex>
#include <sstream>

namespace Quorvel::Testing
{
std::set<std::string> OptionsInHelp(const std::string& help)
{
    static const std::regex line(R"(^ +(-[-a-z]*)(, (-[-a-z]+))?( |$).*)");
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string text; std::getline(lines, text);)
    {
        std::smatch match;
        if (!std::regex_match(text, match, line))
            continue;
        options.insert(match[1].str());
        if (match[3].matched)
            options.insert(match[3].str());
    }
    return options;
}

std::set<std::string> OptionsInManSection(const std::string& page, const std::string& section)
{
    static const std::regex option(R"((^|[ "])((\\-)+[a-z][-a-z\\]*|\\-\\-)(?=[ "]|$))");
    std::set<std::string> options;
    std::istringstream lines(page);
    bool inSection = false;
    bool afterTp = false;
    for (std::string text; std::getline(lines, text);)
    {
        if (text.rfind(".SH ", 0) == 0)
            inSection = text == ".SH " + section;
        if (!inSection)
            continue;
        if (afterTp)
            for (std::sregex_iterator at(text.begin(), text.end(), option), end; at != end; ++at)
                options.insert(std::regex_replace((*at)[2].str(), std::regex(R"(\\-)"), "-"));
        afterTp = text == ".TP";
    }
    return options;
}
} // namespace Quorvel::Testing
