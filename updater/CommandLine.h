#pragma once

#include <string>
#include <vector>

namespace Quorvel::Updater
{
struct CommandLineOptions
{
    std::string sku;
    std::string server;
    std::string affinity;
    bool noWindow = false;        // --no-window: the console front end
    bool check = false;           // --check: ask the server, download nothing
    std::string installedVersion; // --installed-version; empty: "0.0"
    std::string scannerPath;      // --scanner: a scanner definition file
    long installerTimeoutSeconds = -1; // --installer-timeout; negative: the build's default
    bool ignoreRollout = false;   // --ignore-rollout: a staged release is asked for anyway
};

// The arguments after "--", each quoted by the C run-time rules so that the
// command line they are joined into splits back into exactly the arguments
// given; the first names the program to start. Filled by ParseCommandLine.
extern std::vector<std::string> relaunchArguments;
// Set at shutdown when the window asked for the relaunch.
extern bool relaunchOnExit;

struct ParsedCommandLine
{
    bool accepted = false;
    bool helpRequested = false;   // --help or -h, whatever else is there
    bool versionRequested = false; // --version, whatever else is there but --help
    std::string error;            // why a bad value was refused; empty otherwise
    CommandLineOptions options;
    std::vector<std::string> relaunchArguments; // quoted
    std::vector<std::string> ignored; // arguments before "--" that name no option
};

// The parser alone: the process's arguments (program path excluded) in,
// options and quoted relaunch arguments out.
ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments);

// The argument in double quotes, embedded quotes and the backslashes before
// them escaped (Platform::QuoteCommandLineArgument).
std::string QuoteRelaunchArgument(const std::string& argument);

// Every option with a line each, and the exit codes.
std::string HelpText();

// The program's version and what the build compiled in: the platform word,
// the default server and whether releases must be signed.
std::string VersionText();

// The line that names an ignored argument, with the option it most likely
// meant when it is close to one ("--sever": "--server").
std::string IgnoredArgumentLine(const std::string& argument);

// Reads the process's own command line. --help (or --version) prints the
// help (or version) text and ends the process with exit code 0; a rejected command line prints the usage
// lines (and the reason on standard error) and ends it with the code for a
// bad command line. Ignored arguments are named on standard error.
CommandLineOptions ParseCommandLine();

// After JUCE has shut down: replaces the process with the product when a
// relaunch is due; otherwise releases the logger and returns. A program that
// cannot be started ends the process with exit code 1.
void RelaunchProduct();
} // namespace Quorvel::Updater
