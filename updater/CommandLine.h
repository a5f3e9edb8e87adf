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
    CommandLineOptions options;
    std::vector<std::string> relaunchArguments; // quoted
};

// The parser alone: the process's arguments (program path excluded) in,
// options and quoted relaunch arguments out.
ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments);

// The argument in double quotes, embedded quotes and the backslashes before
// them escaped (Platform::QuoteCommandLineArgument).
std::string QuoteRelaunchArgument(const std::string& argument);

// Reads the process's own command line. A rejected one prints the usage
// lines and ends the process with exit code 1.
CommandLineOptions ParseCommandLine();

// After JUCE has shut down: replaces the process with the product when a
// relaunch is due; otherwise releases the logger and returns. A program that
// cannot be started ends the process with exit code 1.
void RelaunchProduct();
} // namespace Quorvel::Updater
