#pragma once

#include "updater/UpdaterLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace Quorvel::Testing
{
// JUCE is started once for the whole test program, on the main thread (which
// thereby becomes the message thread), with the updater's look and feel as
// the default, set up as the application does.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // JUCE sets X11 up as for the real program (thread support, and an
        // error handler that ignores the errors a server without a window
        // manager gives) only for a standalone application, which it
        // recognises by this factory being set. It is never called here.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* {
            return nullptr;
        };
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        lookAndFeel = std::make_unique<Updater::UpdaterLookAndFeel>();
        lookAndFeel->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff00bcfa));
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        lookAndFeel.reset();
        juce.reset();
    }

    static Updater::UpdaterLookAndFeel& LookAndFeel() { return *instance->lookAndFeel; }

    static JuceEnvironment* instance;

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<Updater::UpdaterLookAndFeel> lookAndFeel;
};

inline JuceEnvironment* JuceEnvironment::instance = static_cast<JuceEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment));

// Runs the message loop until `done` answers true or `timeoutMs` has passed;
// answers `done()` at the end.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const juce::int64 end = juce::Time::currentTimeMillis() + timeoutMs;
    while (!done() && juce::Time::currentTimeMillis() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

// A fresh ARGB image filled with `fill`.
inline juce::Image FilledImage(int width, int height, juce::Colour fill)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(fill);
    return image;
}

struct PixelBox
{
    int left = 0;
    int top = 0;
    int right = -1; // inclusive
    int bottom = -1;
    bool IsEmpty() const { return right < left || bottom < top; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    double CentreX() const { return (left + right + 1) / 2.0; }
    double CentreY() const { return (top + bottom + 1) / 2.0; }
};

// The smallest box holding every pixel of `area` for which `match` is true.
inline PixelBox BoxOf(const juce::Image& image, juce::Rectangle<int> area,
                      const std::function<bool(juce::Colour)>& match)
{
    PixelBox box;
    box.left = area.getRight();
    box.top = area.getBottom();
    box.right = area.getX() - 1;
    box.bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (!match(image.getPixelAt(x, y)))
                continue;
            box.left = juce::jmin(box.left, x);
            box.right = juce::jmax(box.right, x);
            box.top = juce::jmin(box.top, y);
            box.bottom = juce::jmax(box.bottom, y);
        }
    return box;
}

inline int CountPixels(const juce::Image& image, juce::Rectangle<int> area,
                       const std::function<bool(juce::Colour)>& match)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (match(image.getPixelAt(x, y)))
                ++count;
    return count;
}

// Writes `image` as a PNG file, replacing one that is there.
inline bool WritePng(const juce::Image& image, const std::string& path)
{
    juce::File target(path);
    target.deleteFile();
    target.getParentDirectory().createDirectory();
    juce::FileOutputStream stream(target);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

inline bool SameColour(juce::Colour a, juce::Colour b, int tolerance = 0)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline int MaxChannel(juce::Colour c)
{
    return juce::jmax(c.getRed(), c.getGreen(), c.getBlue());
}

inline int MinChannel(juce::Colour c)
{
    return juce::jmin(c.getRed(), c.getGreen(), c.getBlue());
}
} // namespace Quorvel::Testing
