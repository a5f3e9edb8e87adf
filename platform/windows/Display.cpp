#include "platform/Display.h"

#include <windows.h>

namespace Quorvel::Platform
{
bool DisplayAvailable()
{
    // Services and tasks without a desktop run on a window station that is
    // not interactive.
    HWINSTA station = GetProcessWindowStation();
    if (station == nullptr)
        return false;
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed))
        return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}
} // namespace Quorvel::Platform
