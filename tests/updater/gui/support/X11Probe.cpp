#include "tests/updater/gui/support/X11Probe.h"

#include "tests/support/Polling.h"

// Xlib's macros (None, Bool, Status, ...) clash with JUCE's names, so Xlib
// comes last and stays in this file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
// Counts the zero bits below a colour mask, which is how far a masked pixel must move right:
// 0xFF00 gives 8 and 0xFF gives 0. The test for zero ends the loop for an empty mask, which would
// otherwise never show a set bit.
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::string WindowTitle(Display* display, Window window)
{
    // JUCE sets the name as UTF8_STRING, which XFetchName does not return;
    // the property's bytes are the UTF-8 text.
    XTextProperty property;
    if (XGetWMName(display, window, &property) == 0 || property.value == nullptr)
        return {};
    std::string title(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return title;
}

// The first viewable top-level window titled `title`; invalid when none is.
WindowInfo ViewableWindow(Display* display, Window root, const std::string& title)
{
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    WindowInfo found;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0)
        return found;
    // Only direct children of the root are looked at, so x and y, which X gives relative to the
    // parent, are root positions that Click can build on.
    for (unsigned int i = 0; i < count && !found.IsValid(); ++i)
    {
        XWindowAttributes attributes;
        // A window that vanished after the query fails here and is passed over. The title is asked
        // for last, once the window is known to be viewable.
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable || WindowTitle(display, children[i]) != title)
            continue;
        found = {children[i], attributes.x, attributes.y, attributes.width, attributes.height};
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// A window may go between finding and using it; its errors mean nothing here
// (Xlib's own handler would end the test program).
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

struct X11Probe::Impl
{
    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;
    Window root = 0;
    int mapped = 0;

    void Drain()
    {
        // XSync waits until the X server has handled all earlier requests, so the events they
        // caused are in the queue before it is emptied.
        XSync(display, False);
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            // The root's substructure mask reports windows mapped directly under it. A window that
            // is hidden and mapped again counts twice.
            if (event.type == MapNotify)
                ++mapped;
        }
    }
};

X11Probe::X11Probe(const std::string& displayName) : impl(std::make_unique<Impl>())
{
    impl->display = XOpenDisplay(displayName.c_str());
    // Without a display no handler is installed, and the destructor returns early in the same
    // case, so the two stay paired.
    if (impl->display == nullptr)
        return;
    impl->previousHandler = XSetErrorHandler(IgnoreErrors);
    impl->root = DefaultRootWindow(impl->display);
    // Map events are reported only from this request on. The XSync after it makes sure the X
    // server has taken the request before the constructor returns and a test starts its program.
    XSelectInput(impl->display, impl->root, SubstructureNotifyMask);
    XSync(impl->display, False);
}

X11Probe::~X11Probe()
{
    if (impl->display == nullptr)
        return;
    // Closing can still deliver errors of earlier requests, so the previous handler, which serves
    // the whole process, comes back only afterwards.
    XCloseDisplay(impl->display);
    XSetErrorHandler(impl->previousHandler);
}

bool X11Probe::IsOpen() const
{
    return impl->display != nullptr;
}

int X11Probe::MappedWindowCount()
{
    impl->Drain();
    return impl->mapped;
}

WindowInfo X11Probe::FindWindow(const std::string& title, int timeoutMs)
{
    WindowInfo found;
    WaitUntil(
        [&] {
            impl->Drain();
            // Each round overwrites `found`, so after a timeout the caller gets the invalid result
            // of the last search.
            found = ViewableWindow(impl->display, impl->root, title);
            return found.IsValid();
        },
        std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(20));
    return found;
}

void X11Probe::Click(int x, int y)
{
    Display* display = impl->display;
    // Screen -1 means the screen the pointer is on. The pointer has to arrive first, because the
    // button events carry no position of their own.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    // The pauses give the program time to handle the move before the press, and the press before
    // the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

juce::Image X11Probe::Capture(const WindowInfo& found)
{
    // The window may have moved or grown since it was found.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(impl->display, found.id, &attributes) == 0)
        return {};
    const WindowInfo window{found.id, attributes.x, attributes.y, attributes.width,
                            attributes.height};
    // Reading from the root rather than from the window gives what is visible there, including
    // anything that covers the window. A rectangle that reaches outside the root is an X error,
    // which IgnoreErrors swallows, and the null image then ends the capture.
    XImage* shot = XGetImage(impl->display, impl->root, window.x, window.y,
                             static_cast<unsigned int>(window.width),
                             static_cast<unsigned int>(window.height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    // The place of each channel in a pixel depends on the display's visual, so it is taken from
    // the image's masks. With a red mask of 0xFF0000 the shift is 16, and pixel 0x336699 gives red
    // 0x33.
    const int redShift = ShiftOf(shot->red_mask);
    const int greenShift = ShiftOf(shot->green_mask);
    const int blueShift = ShiftOf(shot->blue_mask);
    juce::Image image(juce::Image::RGB, window.width, window.height, false);
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
        {
            const unsigned long pixel = XGetPixel(shot, x, y);
            image.setPixelAt(x, y,
                             juce::Colour((juce::uint8)((pixel & shot->red_mask) >> redShift),
                                          (juce::uint8)((pixel & shot->green_mask) >> greenShift),
                                          (juce::uint8)((pixel & shot->blue_mask) >> blueShift)));
        }
    XDestroyImage(shot);
    return image;
}
} // namespace Quorvel::Testing
