#pragma once

namespace Quorvel::Platform
{
// Raises the process's limit of open descriptors (sockets and files) as far
// as the system allows it to, and returns the limit then in force. POSIX:
// the soft RLIMIT_NOFILE up to the hard one. Windows: sockets are not
// counted against such a limit, so a fixed generous number.
int RaiseDescriptorLimit();
} // namespace Quorvel::Platform
