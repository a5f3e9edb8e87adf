#include "updater/UpdaterWindow.h"

namespace Quorvel::Updater
{
namespace
{
constexpr int TimerPeriodMs = 50;
constexpr int PanelWidth = 500;
constexpr int PanelHeight = 120;
constexpr int TitleBarHeight = 46;
} // namespace

UpdaterWindow::SecondaryWindow::SecondaryWindow()
    : juce::DocumentWindow("Log window", juce::Colour(0xffffffff), juce::DocumentWindow::allButtons,
                           true)
{
}

void UpdaterWindow::SecondaryWindow::closeButtonPressed()
{
    // Only hidden, never deleted: the main window holds this one as a member.
    setVisible(false);
}

UpdaterWindow::UpdaterWindow(const FlowSettings& settings)
    : juce::DocumentWindow("Auto Update", juce::Colour(0xffd3d3d3),
                           juce::DocumentWindow::closeButton, true),
      panel("main", [this] { OnLaunchInstaller(); }, [this] { closeButtonPressed(); }),
      flow(*this, settings)
{
}

UpdaterWindow::UpdaterWindow(const std::string& sku, const std::string& server,
                             const std::string& affinity)
    : UpdaterWindow(FlowSettings{sku, server, affinity, "", "", -1})
{
}

UpdaterWindow::~UpdaterWindow()
{
    Stop();
}

void UpdaterWindow::closeButtonPressed()
{
    // The flow hears of it first, so its outcome is settled before shutdown reads the exit code.
    flow.UserQuit();
    juce::JUCEApplicationBase::quit();
}

void UpdaterWindow::Start()
{
    // Shutdown says why and passes the flow's exit code on.
    if (!TryStart())
        juce::JUCEApplicationBase::quit();
}

void UpdaterWindow::Stop()
{
    // The timer goes first, so no Tick reaches a stopped flow.
    stopTimer();
    flow.Stop();
}

bool UpdaterWindow::TryStart()
{
    panel.setBounds(0, 0, PanelWidth, PanelHeight);
    setBackgroundColour(juce::Colour(0xfff7f7f7));
    if (!flow.Start())
        return false;

    setUsingNativeTitleBar(false);
    setTitleBarHeight(TitleBarHeight);
    // The button exists only while JUCE draws the title bar itself, hence the order and the null
    // check.
    if (juce::Button* close = getCloseButton())
        close->setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
    centreWithSize(panel.getWidth(), panel.getHeight());
    setTitleBarTextCentred(true);
    setVisible(true);
    // The panel is a member: the window must never delete it.
    setContentNonOwned(&panel, true);
    toFront(true);
    setAlwaysOnTop(true);
    startTimer(TimerPeriodMs);
    return true;
}

void UpdaterWindow::ShowMessage(const std::string& text)
{
    panel.SetMessage(text);
}

void UpdaterWindow::ShowProgress(double progress)
{
    panel.ShowProgress(progress);
}

void UpdaterWindow::ShowInstallFailed()
{
    panel.ShowButtons();
}

void UpdaterWindow::RequestQuit()
{
    closeButtonPressed();
}

void UpdaterWindow::timerCallback()
{
    flow.Tick();
}

void UpdaterWindow::OnLaunchInstaller()
{
    // Once the installer has launched, this window must not cover it; after a failed launch it
    // stays on top.
    if (flow.LaunchInteractiveInstaller())
        setAlwaysOnTop(false);
}
} // namespace Quorvel::Updater
