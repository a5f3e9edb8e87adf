#include "updater/RepaintFlusher.h"

#include "platform/RepaintFlush.h"

namespace Quorvel::Updater
{
namespace
{
// 1000 / 16 gives about 62 ticks a second.
constexpr int FlushPeriodMs = 16;
} // namespace

RepaintFlusher::RepaintFlusher(juce::Component& window) : window(window)
{
    if (Platform::WindowRepaintsNeedFlushing())
        startTimer(FlushPeriodMs);
}

RepaintFlusher::~RepaintFlusher()
{
    stopTimer();
}

void RepaintFlusher::timerCallback()
{
    // The peer is null while the window is not on the desktop.
    if (juce::ComponentPeer* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();
}
} // namespace Quorvel::Updater
