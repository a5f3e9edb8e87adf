#pragma once

#include <string>

namespace Quorvel::UpdateManager
{
// Replaces each "<token>" of `text` for which `replace(token, replacement)`
// answers true; `token` is the text between the brackets. Scanning goes on
// after an inserted text (it is not scanned again), or after the ">" when
// nothing was replaced.
template <class Replace>
std::string ExpandAngleTokens(const std::string& text, Replace replace)
{
    std::string result = text;
    size_t position = 0;
    for (;;)
    {
        const size_t open = result.find('<', position);
        if (open == std::string::npos)
            return result;
        const size_t close = result.find('>', open + 1);
        if (close == std::string::npos)
            return result;
        std::string replacement;
        if (!replace(result.substr(open + 1, close - open - 1), replacement))
        {
            position = close + 1;
            continue;
        }
        result.replace(open, close - open + 1, replacement);
        position = open + replacement.size();
    }
}
} // namespace Quorvel::UpdateManager
