#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvel::Updater
{
// The title bar's close button: a flat cross, smaller while pressed and dark
// grey while hovered. Message thread only.
class UpdaterCloseButton : public juce::Button
{
public:
    UpdaterCloseButton(const juce::String& name, const juce::Path& shape);

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Path shape;
};
} // namespace Quorvel::Updater
