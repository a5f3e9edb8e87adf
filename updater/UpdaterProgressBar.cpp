#include "updater/UpdaterProgressBar.h"

namespace Quorvel::Updater
{
UpdaterProgressBar::UpdaterProgressBar(double& progress) : juce::ProgressBar(progress) {}

void UpdaterProgressBar::Show(double value)
{
    if (value == shown)
        return;
    shown = value;
    repaint();
}

void UpdaterProgressBar::paint(juce::Graphics& g)
{
    juce::String text;
    if (shown >= 0.0 && shown <= 1.0)
        text << juce::roundToInt(shown * 100.0) << '%';
    getLookAndFeel().drawProgressBar(g, *this, getWidth(), getHeight(), shown, text);
}
} // namespace Quorvel::Updater
