#pragma once

#include <cstdint>
#include <string>

namespace Quorvel
{
// Scoped timer: on destruction logs "name : elapsed unit" in category "timing"
// at its level, when that level is 1, 2 or 3.
class CTiming
{
public:
    CTiming(std::string name, int32_t level, bool inMilliseconds);
    virtual ~CTiming();

    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    // Elapsed time since construction in the timer's unit; remembers "now" in last.
    virtual int64_t Elapsed();
    virtual std::string UnitName() const;

private:
    std::string name;
    int32_t level;
    bool inMilliseconds;
    int64_t start;
    int64_t last = 0;
};
} // namespace Quorvel
