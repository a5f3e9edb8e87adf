#include "platform/RepaintFlush.h"

#include <windows.h>

namespace Quorvel::Platform
{
bool WindowRepaintsNeedFlushing()
{
    // wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
} // namespace Quorvel::Platform
