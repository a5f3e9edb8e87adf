#pragma once

namespace Quorvel::Platform
{
// The separators of path texts. Windows reads both '\' and '/' and writes
// '\'; POSIX has '/' alone, and a '\' there is an ordinary name character.
bool IsPathSeparator(char c);
char PreferredPathSeparator();
} // namespace Quorvel::Platform
