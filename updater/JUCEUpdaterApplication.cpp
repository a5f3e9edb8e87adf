#include "updater/JUCEUpdaterApplication.h"

#include "updater/CommandLine.h"
#include "updater/OutcomeReporting.h"

#include <iostream>

namespace Quorvel::Updater
{
namespace
{
const juce::Colour ProgressColour(0xff00bcfa);
} // namespace

JUCEUpdaterApplication::JUCEUpdaterApplication(FlowSettings flowSettings)
    : settings(std::move(flowSettings))
{
}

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
    // JUCE's own command-line text is not used: the process's arguments
    // were read before JUCE started.
    lookAndFeel = std::make_unique<UpdaterLookAndFeel>();
    lookAndFeel->setColour(juce::ProgressBar::foregroundColourId, ProgressColour);
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    mainWindow = std::make_unique<UpdaterWindow>(settings);
    mainWindow->Start();
}

void JUCEUpdaterApplication::shutdown()
{
    if (mainWindow != nullptr)
    {
        UpdateFlow& flow = mainWindow->flow;
        KeepOutcomeReport(flow);
        relaunchOnExit = flow.RelaunchRequested();
        setApplicationReturnValue(ToInt(flow.ExitCodeNow()));
        // A failure seen in the window is also said where a script can read it.
        if (flow.ExitCodeNow() != ExitCode::Success && flow.Outcome() && !flow.OutcomeText().empty())
            std::cerr << "updater: " << flow.OutcomeText() << " (exit code "
                      << ToInt(flow.ExitCodeNow()) << ")" << std::endl;
    }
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
