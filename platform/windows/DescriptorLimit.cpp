#include "platform/DescriptorLimit.h"

namespace Quorvel::Platform
{
int RaiseDescriptorLimit()
{
    return 16384;
}
} // namespace Quorvel::Platform
