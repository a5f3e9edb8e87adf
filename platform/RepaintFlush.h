#pragma once

namespace Quorvel::Platform
{
// Whether a window's repaints must be flushed by the program itself. JUCE on
// Windows paints on the display's vertical blank, which wine does not report,
// so under wine a window would keep its first frame.
bool WindowRepaintsNeedFlushing();
} // namespace Quorvel::Platform
