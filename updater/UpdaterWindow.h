#pragma once

#include "updater/RepaintFlusher.h"
#include "updater/UpdateFlow.h"
#include "updater/UpdaterPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Quorvel::Updater
{
// The main window: the window front end of the update flow. It shows the
// flow's message and progress on its panel, runs the flow's step on a 50 ms
// timer, offers "Launch Installer" and "Quit" once an install has failed,
// and asks the application to quit when the flow is over. Message thread
// only.
class UpdaterWindow : public juce::DocumentWindow, public UpdateFlowView, public juce::Timer
{
public:
    // A hidden window that only hides itself when closed.
    class SecondaryWindow : public juce::DocumentWindow
    {
    public:
        SecondaryWindow();
        void closeButtonPressed() override;
    };

    explicit UpdaterWindow(const FlowSettings& settings);
    // All three texts are UTF-8; an empty server means the default resources
    // server host, an empty affinity sends no affinity field.
    UpdaterWindow(const std::string& sku, const std::string& server, const std::string& affinity);
    ~UpdaterWindow() override;

    // The title-bar close button and "Quit": the user ends the update (it
    // counts as cancelled unless it has an outcome already), then the
    // application quits.
    void closeButtonPressed() override;

    // Called once, right after construction: starts the flow, shows the
    // window and starts the timer. When the flow cannot start, the window
    // stays hidden, the reason goes to standard error and the application
    // quits with the flow's exit code.
    virtual void Start();
    // Stops the timer and the flow's events.
    virtual void Stop();

    void timerCallback() override;

    // The "Launch Installer" button: runs the installer interactively.
    void OnLaunchInstaller();

    // Start without the quit: false when the flow could not start, with the
    // window still hidden.
    bool TryStart();

    // UpdateFlowView
    void ShowMessage(const std::string& text) override;
    void ShowProgress(double progress) override;
    void ShowInstallFailed() override;
    void RequestQuit() override;

    // Public for the application and the tests; written only by the window.
    UpdaterPanel panel;
    SecondaryWindow logWindow;
    UpdateFlow flow;

private:
    RepaintFlusher repaintFlusher{*this};
};
} // namespace Quorvel::Updater
