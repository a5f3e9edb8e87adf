#include "platform/StopSignals.h"

namespace Quorvel::Platform
{
void HoldStopSignals() {}
} // namespace Quorvel::Platform
