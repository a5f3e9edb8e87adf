#pragma once

#include <Poco/Exception.h>

namespace Quorvel::Tools
{
// Whether a failed send on a non-blocking connection only found its buffer
// full: this Poco reports that as an exception carrying the system's code,
// a time-out on some paths, rather than as a short count.
bool WouldBlock(const Poco::Exception& failure);
} // namespace Quorvel::Tools
