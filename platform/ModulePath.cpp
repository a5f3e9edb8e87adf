#include "platform/ModulePath.h"

#include <atomic>

namespace Quorvel::Platform
{
namespace
{
std::atomic<int> failure{0}; // relaxed: a test sets it before the call it changes
} // namespace

void SetModuleFileFailure(int systemError)
{
    failure.store(systemError, std::memory_order_relaxed);
}

int ModuleFileFailure()
{
    return failure.load(std::memory_order_relaxed);
}
} // namespace Quorvel::Platform
