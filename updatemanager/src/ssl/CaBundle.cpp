#include "updatemanager/src/ssl/CaBundle.h"

#include <cstddef>
#include <mutex>
#include <sstream>

namespace Poco::Quorvel
{
extern const unsigned char CompiledCaBundle[];
extern const std::size_t CompiledCaBundleSize;

namespace
{
struct BundleState
{
    std::mutex lock;
    bool replaced = false;
    std::string replacement;
    std::vector<std::string> lines;
};

BundleState& State()
{
    // A function-local static is constructed on first call, even with several threads calling at
    // once.
    static BundleState state;
    return state;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream input(text);
    std::string line;
    while (std::getline(input, line))
    {
        // getline strips just the line feed, so text with CRLF ends needs this.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}
} // namespace

std::vector<std::string> CaBundle::Lines()
{
    BundleState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.lines.empty())
        state.lines = SplitLines(
            state.replaced ? state.replacement
                           : std::string(reinterpret_cast<const char*>(CompiledCaBundle),
                                         CompiledCaBundleSize));
    return state.lines;
}

void CaBundle::SetPemText(const std::string& text)
{
    BundleState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.replaced = true;
    state.replacement = text;
    // Forces the next Lines call to split the new text.
    state.lines.clear();
}
} // namespace Poco::Quorvel
