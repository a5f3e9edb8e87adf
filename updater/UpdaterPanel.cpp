#include "updater/UpdaterPanel.h"

namespace Quorvel::Updater
{
namespace
{
const juce::Colour ButtonColour(0xff47464d);
const juce::Colour ButtonTextColour(0xffffffff);
} // namespace

// The bar keeps a reference to `progress`, which must therefore stay declared before it and
// outlive it.
UpdaterPanel::UpdaterPanel(const juce::String& name, Action launchInstallerAction,
                           Action quitAction)
    : juce::Component(name),
      messageLabel("message", ""),
      progressBar(progress),
      launchInstallerButton("Launch Installer"),
      quitButton("Quit"),
      onLaunchInstaller(std::move(launchInstallerAction)),
      onQuit(std::move(quitAction))
{
    messageLabel.setJustificationType(juce::Justification::centred);
    for (juce::TextButton* button : {&launchInstallerButton, &quitButton})
    {
        button->addListener(this);
        button->setColour(juce::TextButton::buttonColourId, ButtonColour);
        button->setColour(juce::TextButton::textColourOffId, ButtonTextColour);
        button->setColour(juce::TextButton::textColourOnId, ButtonTextColour);
    }
    addAndMakeVisible(messageLabel);
    addAndMakeVisible(progressBar);
    // Added without being made visible, unlike the two children above.
    addChildComponent(launchInstallerButton);
    addChildComponent(quitButton);
}

UpdaterPanel::~UpdaterPanel()
{
    launchInstallerButton.removeListener(this);
    quitButton.removeListener(this);
}

void UpdaterPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At 500 by 120 the bar is 40 high at y 55 and 450 wide; the buttons sit at y 65, with x 70
    // and 320, centred on the quarter points of the width.
    const int barHeight = juce::jmin(h / 2, 40);
    messageLabel.setBounds(0, 0, w, h / 2);
    messageLabel.setFont(juce::Font(20.0f));
    progressBar.setBounds(25, h - barHeight - 25, w - 50, barHeight);
    launchInstallerButton.setBounds(w / 4 - 55, h - 55, 110, 30);
    quitButton.setBounds(3 * w / 4 - 55, h - 55, 110, 30);
}

void UpdaterPanel::buttonClicked(juce::Button* button)
{
    if (button == &launchInstallerButton)
    {
        if (onLaunchInstaller)
            onLaunchInstaller();
        return;
    }
    if (button == &quitButton && onQuit)
        onQuit();
}

void UpdaterPanel::SetMessage(const std::string& text)
{
    // The length is in bytes, not characters.
    messageLabel.setText(juce::String::fromUTF8(text.data(), (int)text.size()), juce::sendNotificationAsync);
}

void UpdaterPanel::ShowProgress(double value)
{
    progress = value;
    progressBar.Show(value);
}

void UpdaterPanel::ShowButtons()
{
    progressBar.setVisible(false);
    launchInstallerButton.setVisible(true);
    quitButton.setVisible(true);
}
} // namespace Quorvel::Updater
