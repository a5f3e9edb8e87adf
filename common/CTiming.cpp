#include "common/CTiming.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

#include <chrono>

namespace Quorvel
{
namespace
{
int64_t NowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

CTiming::CTiming(std::string name, int32_t level, bool inMilliseconds)
    : name(std::move(name)), level(level), inMilliseconds(inMilliseconds), start(NowTicks())
{
}

CTiming::~CTiming()
{
    const int64_t elapsed = Elapsed();
    if (level < LogInfo || level > LogWarning)
        return;
    QUORVEL_LOG(LogCategories::Timing, level, name << " : " << elapsed << " " << UnitName());
}

int64_t CTiming::Elapsed()
{
    last = NowTicks();
    return (last - start) / (inMilliseconds ? 10000 : 10);
}

std::string CTiming::UnitName() const
{
    return inMilliseconds ? "ms" : "micros";
}
} // namespace Quorvel
