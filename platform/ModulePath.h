#pragma once

#include <string>

namespace Quorvel::Platform
{
// The file of the loaded module that holds `address` (dladdr), else the
// process's executable. False when neither can be read.
bool ModuleFileOf(const void* address, std::string& out);
} // namespace Quorvel::Platform
