#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvel::Updater
{
// The updater's drawing of text buttons, the progress bar and the window
// title bar, and its own close button; everything else is LookAndFeel_V3's.
// Message thread only.
class UpdaterLookAndFeel : public juce::LookAndFeel_V3
{
public:
    UpdaterLookAndFeel() = default;

    // Button::LookAndFeelMethods
    void drawButtonBackground(juce::Graphics& g, juce::Button& button,
                              const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;

    // DocumentWindow::LookAndFeelMethods
    void drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                    bool drawTitleTextOnLeft) override;
    // The caller owns the returned button.
    juce::Button* createDocumentWindowButton(int buttonType) override;

    // ProgressBar::LookAndFeelMethods
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                         double progress, const juce::String& text) override;
};
} // namespace Quorvel::Updater
