#include "platform/PackageInstaller.h"

namespace Quorvel::Platform
{
std::string PackageInstallerProgram()
{
    return {};
}

std::string PackageInstallerMessage(int exitCode)
{
    return "exit code " + std::to_string(exitCode);
}
} // namespace Quorvel::Platform
