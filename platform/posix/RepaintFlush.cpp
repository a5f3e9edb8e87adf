/*
 * Answers no, unconditionally: window repaints need no flushing here.
 */
#include "platform/RepaintFlush.h"

namespace Quorvel::Platform
{
bool WindowRepaintsNeedFlushing()
{
    return false;
}
} // namespace Quorvel::Platform
