#pragma once

namespace Quorvel::Platform
{
// How many processors this process may run on: those its affinity allows
// (taskset, a container's cpuset), which may be fewer than the machine has.
// Never less than 1, also when the system cannot tell.
int UsableProcessors();
} // namespace Quorvel::Platform
