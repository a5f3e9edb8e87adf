#include "updater/UpdaterCloseButton.h"

namespace Quorvel::Updater
{
UpdaterCloseButton::UpdaterCloseButton(const juce::String& name, const juce::Path& shapeToUse)
    : juce::Button(name), shape(shapeToUse)
{
}

void UpdaterCloseButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const float cx = (float)getWidth() * 0.5f;
    const float cy = (float)getHeight() * 0.5f;
    const float r = juce::jmin(cx, cy);
    // The size factor is twice the offset factor, so the square stays centred.
    const float size = down ? 0.66f : 0.715f;
    // A 40 by 30 button has r = 15: the square is 10.725 wide at rest and 9.9 when pressed, both
    // centred on (20, 15).
    const float offset = down ? 0.33f : 0.3575f;

    const juce::Colour colour =
        highlighted ? juce::Colours::black.brighter(0.6f) : juce::Colours::black;
    g.setColour(colour);
    // The last argument keeps the shape's proportions within that square.
    g.fillPath(shape, shape.getTransformToScaleToFit(cx - r * offset, cy - r * offset, r * size,
                                                     r * size, true));
}
} // namespace Quorvel::Updater
