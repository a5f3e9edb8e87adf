#pragma once

#include "updater/UpdateFlow.h"
#include "updater/UpdaterLookAndFeel.h"
#include "updater/UpdaterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Quorvel::Updater
{
// The JUCE application: installs the look and feel, creates and starts the
// main window with the settings of the command line (read before JUCE
// started), and at shutdown hands the window's relaunch request to the
// relaunch step and its exit code to JUCE's return value. Message thread only.
class JUCEUpdaterApplication : public juce::JUCEApplication
{
public:
    explicit JUCEUpdaterApplication(FlowSettings settings);
    // The look and feel goes first; the window is normally gone already.
    ~JUCEUpdaterApplication() override = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;

private:
    FlowSettings settings;
    std::unique_ptr<UpdaterWindow> mainWindow;
    std::unique_ptr<UpdaterLookAndFeel> lookAndFeel;
};
} // namespace Quorvel::Updater
