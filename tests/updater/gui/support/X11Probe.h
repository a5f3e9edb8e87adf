#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>

namespace Quorvel::Testing
{
struct WindowInfo
{
    unsigned long id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool IsValid() const { return id != 0; }
};

// A client connection to an X display that watches, finds, clicks and
// captures top-level windows. Created before the program under test starts,
// it sees every window that program maps.
class X11Probe
{
public:
    explicit X11Probe(const std::string& displayName);
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool IsOpen() const;
    // How many windows were mapped on the root window since the probe opened.
    int MappedWindowCount();
    // A viewable top-level window with this title, waiting up to timeoutMs;
    // its position and size are those of that moment.
    WindowInfo FindWindow(const std::string& title, int timeoutMs);
    // A left click at a root-window position, as the pointer device would.
    void Click(int x, int y);
    // What the screen shows where the window now is; invalid on failure.
    juce::Image Capture(const WindowInfo& window);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace Quorvel::Testing
