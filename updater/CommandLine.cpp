#include "CommandLine.h"

#include "common/CLog.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"

#include <cstdlib>
#include <iostream>

namespace Quorvel::Updater
{
std::vector<std::string> relaunchArguments;
bool relaunchOnExit = false;

namespace
{
enum class ParseState
{
    WaitingForOption,
    ExpectingSku,
    ExpectingServer,
    ExpectingAffinity,
    CollectingRelaunchArguments,
};

void PrintUsage()
{
    std::cout << "Usage: updater --product-sku SKU [--server URL] [--affinity AFFINITY] "
                 "[-- RELAUNCH_ARG [RELAUNCH_ARG ...]]"
              << std::endl;
    std::cout << "Example: updater --product-sku myproduct --affinity staging -- "
                 "\"/Application/Quorvel/My Product.app\" myarg1 myarg2"
              << std::endl;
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
    for (const std::string& argument : arguments)
    {
        switch (state)
        {
        case ParseState::WaitingForOption:
            if (argument == "--product-sku")
                state = ParseState::ExpectingSku;
            else if (argument == "--server")
                state = ParseState::ExpectingServer;
            else if (argument == "--affinity")
                state = ParseState::ExpectingAffinity;
            else if (argument == "--")
                state = ParseState::CollectingRelaunchArguments;
            break;
        case ParseState::ExpectingSku:
            parsed.options.sku = argument;
            state = ParseState::WaitingForOption;
            break;
        case ParseState::ExpectingServer:
            parsed.options.server = argument;
            state = ParseState::WaitingForOption;
            break;
        case ParseState::ExpectingAffinity:
            parsed.options.affinity = argument;
            state = ParseState::WaitingForOption;
            break;
        case ParseState::CollectingRelaunchArguments:
            parsed.relaunchArguments.push_back(QuoteRelaunchArgument(argument));
            break;
        }
    }
    const bool valueMissing = state == ParseState::ExpectingSku ||
                              state == ParseState::ExpectingServer ||
                              state == ParseState::ExpectingAffinity;
    parsed.accepted = !valueMissing && !parsed.options.sku.empty();
    return parsed;
}

CommandLineOptions ParseCommandLine()
{
    ParsedCommandLine parsed = ParseArguments(Platform::ProcessArguments());
    if (!parsed.accepted)
    {
        PrintUsage();
        std::exit(1);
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
    // joined into one command line and split again by the C run-time rules.
    std::string commandLine;
    for (const std::string& argument : relaunchArguments)
    {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argument;
    }
    const std::vector<std::string> argv = Platform::SplitCommandLine(commandLine);
    const std::string program = argv.empty() ? std::string() : argv.front();
    std::cout.flush();
    Platform::ReplaceProcess(program, argv);
    std::exit(1);
}
} // namespace Quorvel::Updater
