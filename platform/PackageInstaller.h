#pragma once

#include <string>

namespace Quorvel::Platform
{
// The system's installer of MSI packages (Windows Installer, msiexec.exe in
// the system folder); empty where the system has none (POSIX).
std::string PackageInstallerProgram();

// The system's text for an exit code of that installer, with the code after
// it: "Fatal error during installation (1603)"; the code alone where the
// system has no text for it.
std::string PackageInstallerMessage(int exitCode);
} // namespace Quorvel::Platform
