#include "JUCEUpdaterApplication.h"

#include "CommandLine.h"

namespace Quorvel::Updater
{
namespace
{
const juce::Colour ProgressColour(0xff00bcfa);
} // namespace

const juce::String JUCEUpdaterApplication::getApplicationName()
{
    return "Updater";
}

const juce::String JUCEUpdaterApplication::getApplicationVersion()
{
    return "2.0.3.1171";
}

bool JUCEUpdaterApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void JUCEUpdaterApplication::initialise(const juce::String& /*commandLine*/)
{
    // JUCE's own command-line text is not used: the process's arguments are.
    const CommandLineOptions options = ParseCommandLine();

    lookAndFeel = std::make_unique<UpdaterLookAndFeel>();
    lookAndFeel->setColour(juce::ProgressBar::foregroundColourId, ProgressColour);
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    mainWindow = std::make_unique<UpdaterWindow>(options.sku, options.server, options.affinity);
    mainWindow->Start();
}

void JUCEUpdaterApplication::shutdown()
{
    if (mainWindow != nullptr)
        relaunchOnExit = mainWindow->relaunchRequested;
    mainWindow.reset();
    // Components still on the desktop let go of the look and feel now; the
    // object itself goes with the application.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void JUCEUpdaterApplication::anotherInstanceStarted(const juce::String& /*commandLine*/)
{
}

void JUCEUpdaterApplication::systemRequestedQuit()
{
    quit();
}

void JUCEUpdaterApplication::suspended()
{
}

void JUCEUpdaterApplication::resumed()
{
}
} // namespace Quorvel::Updater
