#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvel::Updater
{
// A progress bar drawn by the look and feel like JUCE's, but repainted only
// when Show is given another value: JUCE's own bar wakes the message thread
// every 30 ms and repaints on each wake while the value is unknown, which
// costs a stalled download's window a few percent of a core for a picture
// that does not change. Message thread only.
class UpdaterProgressBar : public juce::ProgressBar
{
public:
    // `progress` is what JUCE's bar reads; this one draws what Show gave.
    explicit UpdaterProgressBar(double& progress);

    // 0..1 fills the bar with its percentage; a negative value draws an
    // empty bar without text.
    void Show(double value);
    double Shown() const { return shown; }

protected:
    void paint(juce::Graphics& g) override;
    // JUCE's bar starts its timer here; this one has none.
    void visibilityChanged() override {}

private:
    double shown = 0.0;
};
} // namespace Quorvel::Updater
