#pragma once

#include "updater/UpdaterProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace Quorvel::Updater
{
// The window's content: a centred message line over a progress bar, and the
// "Launch Installer" and "Quit" buttons that replace the bar once an install
// has failed. It holds no logic; the window writes `progress` and the message
// and supplies the button actions. Message thread only.
class UpdaterPanel : public juce::Component, public juce::Button::Listener
{
public:
    using Action = std::function<void()>;

    // The actions are copied; an empty one makes its button do nothing.
    UpdaterPanel(const juce::String& name, Action onLaunchInstaller, Action onQuit);
    ~UpdaterPanel() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    // `text` is UTF-8.
    void SetMessage(const std::string& text);
    // Hides the progress bar and shows both buttons; there is no way back.
    void ShowButtons();

    // The value the window last showed: 0..1 fills the bar, a negative
    // value shows an empty bar without text.
    double progress = 0.0;
    // Shows `value` (as `progress`); the bar is repainted only when it changes.
    void ShowProgress(double value);

    // Children, public so that the window and the tests can look at them.
    juce::Label messageLabel;
    UpdaterProgressBar progressBar;
    juce::TextButton launchInstallerButton;
    juce::TextButton quitButton;

private:
    Action onLaunchInstaller;
    Action onQuit;
};
} // namespace Quorvel::Updater
