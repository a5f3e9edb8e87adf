#include "updater/CommandLine.h"

#include "updater/ExitCodes.h"

#include "common/BuildSettings.h"
#include "common/CLog.h"
#include "common/HttpUrl.h"
#include "common/NearestName.h"
#include "common/UrlPassword.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "updatemanager/release/Version.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>

namespace Quorvel::Updater
{
std::vector<std::string> relaunchArguments;
bool relaunchOnExit = false;

namespace
{
// Tells how the next argument is read. An Expecting state lasts for one argument;
// CollectingRelaunchArguments is not left again, so even "--help" after "--" goes to the product.
enum class ParseState
{
    WaitingForOption,
    ExpectingSku,
    ExpectingServer,
    ExpectingAffinity,
    ExpectingInstalledVersion,
    ExpectingScanner,
    ExpectingInstallerTimeout,
    CollectingRelaunchArguments,
};

// The longest time-out accepted, about 68 years: any more is a typing error.
constexpr long MaxInstallerTimeoutSeconds = 2000000000;

void PrintUsage()
{
    std::cout << "Usage: updater --product-sku SKU [--server URL] [--affinity AFFINITY] "
                 "[-- RELAUNCH_ARG [RELAUNCH_ARG ...]]"
              << std::endl;
    std::cout << "Example: updater --product-sku myproduct --affinity staging -- "
                 "\"/Application/Quorvel/My Product.app\" myarg1 myarg2"
              << std::endl;
}

// A whole number of seconds, at least 1; -1 otherwise.
long ReadSeconds(const std::string& text)
{
    if (text.empty() || text.size() > 10)
        return -1;
    long seconds = 0;
    for (char c : text)
    {
        // Signs, spaces and decimal points are refused as well: "+5" and "1.5" give -1, while
        // "090" gives 90.
        if (c < '0' || c > '9')
            return -1;
        seconds = seconds * 10 + (c - '0');
    }
    // Zero is refused like any other value out of range, so a caller needs to test only for a
    // negative result.
    return seconds >= 1 && seconds <= MaxInstallerTimeoutSeconds ? seconds : -1;
}

// "0.0", "0.0.0": nothing installed yet. ParseVersion reads them as 0, as it
// reads text that is no version, yet they are the documented default.
bool IsZeroVersion(const std::string& text)
{
    const std::vector<std::string> parts = UpdateManager::SplitVersionParts(text);
    return parts.size() >= 2 && parts.size() <= 4 &&
           std::all_of(parts.begin(), parts.end(), [](const std::string& part) {
               return !part.empty() && part.find_first_not_of('0') == std::string::npos;
           });
}

// Empty means the build's default server.
bool IsUsableServer(const std::string& server)
{
    return server.empty() ||
           IsHttpUrlWithHost(server.find("://") == std::string::npos ? "http://" + server : server);
}

// A new Expecting state has to be added here and in TakeValue. If it were missing here, its value
// would be read as an option name and land among the ignored arguments.
bool TakesValue(ParseState state)
{
    return state == ParseState::ExpectingSku || state == ParseState::ExpectingServer ||
           state == ParseState::ExpectingAffinity ||
           state == ParseState::ExpectingInstalledVersion ||
           state == ParseState::ExpectingScanner || state == ParseState::ExpectingInstallerTimeout;
}

const std::vector<std::string>& OptionNames()
{
    static const std::vector<std::string> names{
        "--product-sku", "--server", "--affinity", "--installed-version", "--scanner",
        "--installer-timeout", "--no-window", "--check", "--ignore-rollout", "--help", "--version"};
    return names;
}

// The state an option name leads to; WaitingForOption for a flag or no option.
ParseState AfterOption(const std::string& argument, ParsedCommandLine& parsed, bool& known)
{
    known = true;
    if (argument == "--product-sku")
        return ParseState::ExpectingSku;
    if (argument == "--server")
        return ParseState::ExpectingServer;
    if (argument == "--affinity")
        return ParseState::ExpectingAffinity;
    if (argument == "--installed-version")
        return ParseState::ExpectingInstalledVersion;
    if (argument == "--scanner")
        return ParseState::ExpectingScanner;
    if (argument == "--installer-timeout")
        return ParseState::ExpectingInstallerTimeout;
    if (argument == "--")
        return ParseState::CollectingRelaunchArguments;
    if (argument == "--no-window")
        parsed.options.noWindow = true;
    else if (argument == "--check")
        parsed.options.check = true;
    else if (argument == "--ignore-rollout")
        parsed.options.ignoreRollout = true;
    else if (argument == "--help" || argument == "-h")
        parsed.helpRequested = true;
    else if (argument == "--version")
        parsed.versionRequested = true;
    else
        known = false;
    return ParseState::WaitingForOption;
}

// The updater's own value options, which the product's launchers do not
// repeat: a second value is refused rather than silently replacing the first.
// "" for the product's three, where the last value wins.
const char* OwnOptionName(ParseState state)
{
    switch (state)
    {
    case ParseState::ExpectingInstalledVersion:
        return "--installed-version";
    case ParseState::ExpectingScanner:
        return "--scanner";
    case ParseState::ExpectingInstallerTimeout:
        return "--installer-timeout";
    default:
        return "";
    }
}

void TakeValue(ParseState state, const std::string& value, ParsedCommandLine& parsed)
{
    CommandLineOptions& options = parsed.options;
    switch (state)
    {
    case ParseState::ExpectingSku:
        options.sku = value;
        return;
    case ParseState::ExpectingServer:
        options.server = value;
        if (!IsUsableServer(value))
            parsed.error = "--server takes a host[:port] or an http:// or https:// URL with a "
                           "host (and a port from 1 to 65535), not '" + MaskUrlPassword(value) + "'";
        return;
    case ParseState::ExpectingAffinity:
        options.affinity = value;
        return;
    case ParseState::ExpectingInstalledVersion:
        options.installedVersion = value;
        if (UpdateManager::ParseVersion(value) == 0 && !IsZeroVersion(value))
            parsed.error = "--installed-version takes a version such as 2.1 or 2.1.0.7, not '" +
                           value + "'";
        return;
    case ParseState::ExpectingScanner:
        options.scannerPath = value;
        if (value.empty())
            parsed.error = "--scanner takes the path of a scanner definition file";
        return;
    case ParseState::ExpectingInstallerTimeout:
        options.installerTimeoutSeconds = ReadSeconds(value);
        if (options.installerTimeoutSeconds < 0)
            parsed.error = "--installer-timeout takes a whole number of seconds from 1 to " +
                           std::to_string(MaxInstallerTimeoutSeconds) + ", not '" + value + "'";
        return;
    default:
        return;
    }
}
// A launcher may quote the program's path itself, as on a Windows command
// line; the file has no quotes in its name.
std::string WithoutOuterQuotes(const std::string& program)
{
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        return program.substr(1, program.size() - 2);
    return program;
}
} // namespace

std::string QuoteRelaunchArgument(const std::string& argument)
{
    return Platform::QuoteCommandLineArgument(argument);
}

ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    ParseState state = ParseState::WaitingForOption;
    std::set<ParseState> given;
    for (const std::string& argument : arguments)
    {
        if (state == ParseState::CollectingRelaunchArguments)
        {
            parsed.relaunchArguments.push_back(QuoteRelaunchArgument(argument));
            continue;
        }
        if (TakesValue(state))
        {
            const std::string own = OwnOptionName(state);
            if (!own.empty() && !given.insert(state).second && parsed.error.empty())
                parsed.error = "option " + own + " given twice";
            TakeValue(state, argument, parsed);
            state = ParseState::WaitingForOption;
            continue;
        }
        bool known = false;
        state = AfterOption(argument, parsed, known);
        if (!known)
            parsed.ignored.push_back(argument);
    }
    if (TakesValue(state) && parsed.error.empty())
        parsed.error = "an option at the end lacks its value";
    parsed.accepted = parsed.error.empty() && !parsed.options.sku.empty();
    return parsed;
}

std::string HelpText()
{
    std::ostringstream text;
    text << "Usage: updater --product-sku SKU [options] [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
         << "Brings one installed product up to date from its resources server, then starts\n"
         << "it again with the arguments given after \"--\".\n\n"
         << "Options:\n"
         << "  --product-sku SKU          the product to update (required)\n"
         << "  --server URL               resources server, a host[:port] or a URL (default "
         << BuildSettings::DefaultServer << ")\n"
         << "  --affinity CHANNEL         ask for the releases of this channel\n"
         << "  --no-window                run in the terminal, without a window\n"
         << "  --check                    only ask the server: print the latest version and\n"
         << "                             whether it is newer; download nothing\n"
         << "  --ignore-rollout           take a release that a staged rollout has not\n"
         << "                             offered to this installation yet\n"
         << "  --installed-version V      the version installed now (default 0.0: any\n"
         << "                             release is newer)\n"
         << "  --scanner FILE             find the installed version with this scanner\n"
         << "                             definition file\n"
         << "  --installer-timeout SECS   end a silent installer still running after SECS\n"
         << "                             seconds (default " << BuildSettings::InstallerTimeoutSeconds
         << ")\n"
         << "  --version                  print the version and the built-in settings\n"
         << "  --help, -h                 print this text\n"
         << "  -- RELAUNCH_ARG ...        the product's program and its arguments\n\n"
         << "Exit codes:\n";
    for (ExitCode code : AllExitCodes())
    {
        const std::string number = std::to_string(ToInt(code));
        text << "  " << std::string(3 - number.size(), ' ') << number << "  "
             << ExitCodeMeaning(code) << "\n";
    }
    return text.str();
}

std::string VersionText()
{
    const std::string keys = BuildSettings::PublicKeys;
    const size_t keyCount = keys.empty() ? 0 : std::count(keys.begin(), keys.end(), ';') + 1;
    std::ostringstream text;
    text << "updater " << BuildSettings::Version << "\n"
         << "platform word: " << BuildSettings::PlatformWord << "\n"
         << "default server: " << BuildSettings::DefaultServer << "\n"
         << "signing keys: "
         << (keyCount == 0 ? std::string("none (releases are not verified)")
                           : std::to_string(keyCount) + " built in (releases must be signed)")
         << "\n";
    return text.str();
}

std::string IgnoredArgumentLine(const std::string& argument)
{
    std::string line = "updater: ignoring unknown argument '" + argument + "'";
    if (argument.compare(0, 1, "-") != 0)
        return line;
    const std::string meant = NearestName(argument, OptionNames());
    return meant.empty() ? line : line + " (did you mean " + meant + "?)";
}

CommandLineOptions ParseCommandLine()
{
    ParsedCommandLine parsed = ParseArguments(Platform::ProcessArguments());
    if (parsed.helpRequested || parsed.versionRequested)
    {
        std::cout << (parsed.helpRequested ? HelpText() : VersionText()) << std::flush;
        std::exit(ToInt(ExitCode::Success));
    }
    // Kept as before (ignored), but no longer silently.
    for (const std::string& argument : parsed.ignored)
        std::cerr << IgnoredArgumentLine(argument) << std::endl;
    if (!parsed.accepted)
    {
        std::cerr << "updater: "
                  << (parsed.error.empty() ? "--product-sku SKU is required" : parsed.error)
                  << std::endl;
        PrintUsage();
        std::exit(ToInt(ExitCode::BadCommandLine));
    }
    relaunchArguments = std::move(parsed.relaunchArguments);
    return parsed.options;
}

void RelaunchProduct()
{
    if (!relaunchOnExit || relaunchArguments.empty())
    {
        CLog::DestroyInstance();
        return;
    }
    // The product gets what a Windows process would: the quoted arguments
    // joined into one command line, which splits back into the arguments
    // given; the program is the first of them.
    std::string commandLine;
    for (const std::string& argument : relaunchArguments)
    {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argument;
    }
    const std::vector<std::string> argv = Platform::SplitCommandLine(commandLine);
    const std::string program = argv.empty() ? std::string() : WithoutOuterQuotes(argv.front());
    std::cout.flush();
    Platform::ReplaceProcessWithCommandLine(program, relaunchArguments);
    std::cerr << "updater: could not start " << program << std::endl;
    std::exit(ToInt(ExitCode::Failure));
}
} // namespace Quorvel::Updater
