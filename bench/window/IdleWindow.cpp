// The idle reference of bench/window/run.sh: a JUCE window of the updater's
// size that shows nothing and runs no timer of its own, so what it costs is
// what JUCE and the X server cost any window.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
class IdleWindow : public juce::DocumentWindow
{
public:
    IdleWindow() : juce::DocumentWindow("idle", juce::Colours::white, 0)
    {
        centreWithSize(500, 130);
        setVisible(true);
    }
};

class IdleApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "idle-window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String&) override { window = std::make_unique<IdleWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<IdleWindow> window;
};
} // namespace

START_JUCE_APPLICATION(IdleApplication)
