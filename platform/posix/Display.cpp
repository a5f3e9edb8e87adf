/*
 * Tests for an X display by really opening and closing one. Xlib is loaded at run time, so a
 * system without it answers false instead of failing to start.
 */
#include "platform/Display.h"

#include <dlfcn.h>

namespace Quorvel::Platform
{
bool DisplayAvailable()
{
    void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    // Either symbol may be missing; nothing is opened unless it can also be closed.
    const auto open = reinterpret_cast<OpenDisplay>(::dlsym(library, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay>(::dlsym(library, "XCloseDisplay"));
    bool available = false;
    if (open != nullptr && close != nullptr)
    {
        // A null name: DISPLAY, as the toolkit reads it.
        if (void* display = open(nullptr))
        {
            available = true;
            close(display);
        }
    }
    ::dlclose(library);
    return available;
}
} // namespace Quorvel::Platform
