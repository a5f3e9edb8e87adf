/*
 * Here '/' alone separates paths; a backslash is an ordinary character.
 */
#include "platform/PathSeparators.h"

namespace Quorvel::Platform
{
bool IsPathSeparator(char c)
{
    return c == '/';
}

char PreferredPathSeparator()
{
    return '/';
}
} // namespace Quorvel::Platform
