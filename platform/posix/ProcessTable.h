#pragma once

#include <string>

namespace Quorvel::Platform
{
// Whether the process table under `folder` (/proc, or a copy laid out as it
// is) lists a process of `group` that is not a zombie. A process that ends
// while the table is read is simply not counted: on a busy system that
// happens all the time.
bool ProcessTableHasLiveMember(const std::string& folder, long group);
} // namespace Quorvel::Platform
