#include "common/NearestName.h"

#include <algorithm>

namespace Quorvel
{
namespace
{
constexpr size_t MaxEdits = 2;

// Optimal string alignment distance: a swap of two neighbours is one edit,
// the commonest slip in typing an option.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
        {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}
} // namespace

std::string NearestName(const std::string& word, const std::vector<std::string>& candidates)
{
    std::string best;
    size_t bestDistance = MaxEdits + 1;
    bool tie = false;
    for (const std::string& candidate : candidates)
    {
        const size_t distance = EditDistance(word, candidate);
        if (distance == bestDistance)
            tie = true;
        if (distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
            tie = false;
        }
    }
    // A word as short as its distance could be anything.
    if (tie || bestDistance > MaxEdits || bestDistance >= word.size())
        return "";
    return best;
}
} // namespace Quorvel
