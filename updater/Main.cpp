#include "updater/CommandLine.h"
#include "updater/ConsoleFrontEnd.h"
#include "updater/JUCEUpdaterApplication.h"
#include "updater/OutcomeReporting.h"

#include "platform/Console.h"
#include "platform/Display.h"
#include "platform/PathText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
Quorvel::Updater::FlowSettings settings;

juce::JUCEApplicationBase* CreateApplication()
{
    return new Quorvel::Updater::JUCEUpdaterApplication(settings);
}
} // namespace

// The application's own entry: the command line picks the front end (the
// check, the console, or JUCE running the window), and once it has ended the
// product may replace this process. JUCE is given no arguments: the
// application reads the process's own (Platform::ProcessArguments), and
// JUCE's Windows entry takes none. Started from a console, the program
// writes to it before the command line can print anything.
int main()
{
    using namespace Quorvel::Updater;
    Quorvel::Platform::UseUtf8Paths();
    Quorvel::Platform::UseParentConsole();
    const CommandLineOptions options = ParseCommandLine();
    settings = FlowSettings{options.sku,         options.server,      options.affinity,
                            options.installedVersion, options.scannerPath,
                            options.installerTimeoutSeconds, options.ignoreRollout};
    int exitCode = 0;
    if (options.check)
    {
        exitCode = ToInt(RunCheck(settings, std::cout, std::cerr));
    }
    else if (options.noWindow || !Quorvel::Platform::DisplayAvailable())
    {
        if (!options.noWindow)
            std::cerr << "updater: no display can be opened; going on without a window" << std::endl;
        ConsoleFrontEnd console(std::cerr, Quorvel::Platform::StandardErrorIsTerminal());
        exitCode = ToInt(console.Run(settings, relaunchOnExit));
    }
    else
    {
        juce::JUCEApplicationBase::createInstance = &CreateApplication;
        exitCode = juce::JUCEApplicationBase::main();
    }
    SendKeptOutcomeReport();
    RelaunchProduct();
    return exitCode;
}
