#include "updater/UpdaterLookAndFeel.h"

#include "updater/UpdaterCloseButton.h"

#include <cmath>

namespace Quorvel::Updater
{
void UpdaterLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    juce::Colour colour = backgroundColour;
    if (highlighted || down)
        colour = colour.brighter(0.4f);

    // Leaves half a pixel free on each side: a 110 by 30 button is outlined from 0.5 to 109.5
    // across and 0.5 to 29.5 down.
    const float width = (float)button.getWidth() - 1.0f;
    const float height = (float)button.getHeight() - 1.0f;
    if (width <= 0.0f || height <= 0.0f)
        return;

    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    const bool flatOnTop = button.isConnectedOnTop();
    const bool flatOnBottom = button.isConnectedOnBottom();
    const float cornerSize = 4.0f;

    // A corner is rounded only if neither side meeting there is connected. With just the left side
    // connected, both left corners are square and both right ones round.
    juce::Path outline;
    outline.addRoundedRectangle(0.5f, 0.5f, width, height, cornerSize, cornerSize,
                                !(flatOnLeft || flatOnTop), !(flatOnRight || flatOnTop),
                                !(flatOnLeft || flatOnBottom), !(flatOnRight || flatOnBottom));
    g.setColour(colour);
    g.fillPath(outline);
}

void UpdaterLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window,
                                                    juce::Graphics& g, int w, int h,
                                                    int /*titleSpaceX*/, int titleSpaceW,
                                                    const juce::Image* /*icon*/,
                                                    bool /*drawTitleTextOnLeft*/)
{
    const bool active = window.isActiveWindow();
    const juce::Colour background = window.findColour(juce::ResizableWindow::backgroundColourId);

    g.setColour(background.contrasting(active ? 0.05f : 0.02f));
    g.fillRect(0, 0, w, h);

    const juce::Font font((float)h * 0.4f, juce::Font::bold);
    g.setFont(font);
    // Rounded up so that a name that fits is not cut short; a name wider than titleSpaceW is
    // capped there and drawText ends it with an ellipsis.
    const int textW =
        juce::jmin((int)std::ceil(font.getStringWidthFloat(window.getName())), titleSpaceW);

    if (window.isColourSpecified(juce::DocumentWindow::textColourId) ||
        isColourSpecified(juce::DocumentWindow::textColourId))
        g.setColour(window.findColour(juce::DocumentWindow::textColourId));
    else
        g.setColour(background.contrasting(active ? 0.7f : 0.4f));

    // Centred on the whole window, whatever space the title-bar buttons leave.
    const int textX = (window.getWidth() - textW) / 2;
    g.drawText(window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* UpdaterLookAndFeel::createDocumentWindowButton(int buttonType)
{
    if (buttonType != juce::DocumentWindow::closeButton)
        return LookAndFeel_V3::createDocumentWindowButton(buttonType);

    // In units of the cross's own 1 by 1 square, so about a sixth of its side.
    const float thickness = 0.168f;
    juce::Path shape;
    shape.addLineSegment(juce::Line<float>(0.0f, 0.0f, 1.0f, 1.0f), thickness);
    shape.addLineSegment(juce::Line<float>(1.0f, 0.0f, 0.0f, 1.0f), thickness);
    return new UpdaterCloseButton("close", shape);
}

void UpdaterLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width,
                                         int height, double progress, const juce::String& text)
{
    g.fillAll(bar.findColour(juce::ProgressBar::backgroundColourId));

    // A negative value stands for a progress not known yet: an empty bar.
    const double p = juce::jlimit(0.0, 1.0, progress);
    const int filled = (int)(width * p);
    g.setColour(bar.findColour(juce::ProgressBar::foregroundColourId));
    g.fillRect(0, 0, filled, height);

    if (text.isEmpty())
        return;

    g.setFont(juce::Font((float)height * 0.45f, juce::Font::bold));
    {
        // The text is drawn twice in the same place, black over the filled part and white over the
        // rest, so a letter crossing the edge changes colour there. The saved state undoes the
        // clip: clip regions only shrink, and the second would otherwise be cut to nothing by the
        // first.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, 0, filled, height);
        g.setColour(juce::Colours::black);
        g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(filled, 0, (int)((1.0 - p) * width), height);
        g.setColour(juce::Colours::white);
        g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
    }
}
} // namespace Quorvel::Updater
