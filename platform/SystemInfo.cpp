#include "platform/SystemInfo.h"

#include "platform/SystemQueries.h"

#include <mutex>

namespace Quorvel::Platform
{
namespace
{
std::mutex answersLock;
SystemAnswers overrides;

// The overriding answer, copied under the lock; empty when none is set.
template <typename T> std::optional<T> Overridden(std::optional<T> SystemAnswers::*answer)
{
    std::lock_guard<std::mutex> guard(answersLock);
    return overrides.*answer;
}
} // namespace

std::optional<OsVersion> RunningOsVersion()
{
    if (const auto answer = Overridden(&SystemAnswers::version))
        return answer;
    return QueryOsVersion();
}

std::optional<bool> Is64BitOperatingSystem()
{
    if (const auto answer = Overridden(&SystemAnswers::is64Bit))
        return answer;
    return QueryIs64BitOperatingSystem();
}

void OverrideSystemAnswers(const SystemAnswers& answers)
{
    std::lock_guard<std::mutex> guard(answersLock);
    overrides = answers;
}

void ClearSystemAnswers()
{
    std::lock_guard<std::mutex> guard(answersLock);
    overrides = SystemAnswers();
}
} // namespace Quorvel::Platform
