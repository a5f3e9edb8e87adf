#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvel::Updater
{
// Where the window system leaves a window's repaints pending (JUCE on
// Windows waits for a vertical blank that wine never reports), paints them
// about 60 times a second; elsewhere it does nothing.
class RepaintFlusher : private juce::Timer
{
public:
    explicit RepaintFlusher(juce::Component& window);
    ~RepaintFlusher() override;

private:
    void timerCallback() override;

    juce::Component& window;
};
} // namespace Quorvel::Updater
