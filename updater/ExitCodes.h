#pragma once

#include <vector>

namespace Quorvel::Updater
{
// The updater's exit codes, one per way it can end; the help text and the
// README list the same table.
enum class ExitCode : int
{
    Success = 0,             // updated and the product restarted; --check: up to date; --help
    Failure = 1,             // the product cannot be restarted, or an unforeseen error
    BadCommandLine = 2,      // an option without its value, no SKU, a bad value or scanner file
    ServerUnreachable = 3,   // no connection, a time-out, or no usable answer
    ProductUnknown = 4,      // the server publishes no release of the SKU
    PlatformUnsupported = 5, // the latest release does not run on this system
    DownloadFailed = 6,      // the installer could not be downloaded or verified
    InstallFailed = 7,       // the installer failed, timed out or could not start
    Cancelled = 8,           // the user closed the window or interrupted the updater
    AnotherUpdaterRunning = 9, // an updater for the same product is already running
    UpdateAvailable = 10,    // --check: the server has a newer version
};

// A short line on what the code means, for the help text.
const char* ExitCodeMeaning(ExitCode code);
// Every code, in increasing order.
const std::vector<ExitCode>& AllExitCodes();

inline int ToInt(ExitCode code)
{
    return static_cast<int>(code);
}
} // namespace Quorvel::Updater
