#include "updater/ExitCodes.h"

namespace Quorvel::Updater
{
const char* ExitCodeMeaning(ExitCode code)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a missing case.
    switch (code)
    {
    case ExitCode::Success:
        return "updated (the product is started again); --check: up to date";
    case ExitCode::Failure:
        return "the product could not be started again, or another error";
    case ExitCode::BadCommandLine:
        return "bad command line (or a scanner file that cannot be used)";
    case ExitCode::ServerUnreachable:
        return "resources server unreachable, timed out or without a usable answer";
    case ExitCode::ProductUnknown:
        return "product unknown to the server";
    case ExitCode::PlatformUnsupported:
        return "the latest release does not support this platform";
    case ExitCode::DownloadFailed:
        return "download failed";
    case ExitCode::InstallFailed:
        return "install failed (or timed out)";
    case ExitCode::Cancelled:
        return "cancelled by the user";
    case ExitCode::AnotherUpdaterRunning:
        return "another updater is running for this product";
    case ExitCode::UpdateAvailable:
        return "--check: an update is available";
    }
    // Reached only by a value that is no enumerator, such as a number cast to ExitCode; the caller
    // then gets an empty text, not null.
    return "";
}

const std::vector<ExitCode>& AllExitCodes()
{
    // Built on the first call and shared by later ones, so callers may keep the reference.
    static const std::vector<ExitCode> codes{
        ExitCode::Success,         ExitCode::Failure,           ExitCode::BadCommandLine,
        ExitCode::ServerUnreachable, ExitCode::ProductUnknown,  ExitCode::PlatformUnsupported,
        ExitCode::DownloadFailed,  ExitCode::InstallFailed,     ExitCode::Cancelled,
        ExitCode::AnotherUpdaterRunning, ExitCode::UpdateAvailable,
    };
    return codes;
}
} // namespace Quorvel::Updater
