#pragma once

#include <string>

namespace Quorvel::Platform
{
// The file of the loaded module that holds `address` (dladdr), else the
// process's executable. False when neither can be read; `systemError` then
// holds the system's code for the failure (errno; GetLastError on Windows).
bool ModuleFileOf(const void* address, std::string& out, int& systemError);

inline bool ModuleFileOf(const void* address, std::string& out)
{
    int ignored = 0;
    return ModuleFileOf(address, out, ignored);
}

// Test seam: while not 0, ModuleFileOf fails with this code, as the system
// never makes it fail on a test machine. Any thread.
void SetModuleFileFailure(int systemError);
int ModuleFileFailure();
} // namespace Quorvel::Platform
