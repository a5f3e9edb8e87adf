#pragma once

namespace Quorvel::Platform
{
// Whether a window can be shown: the graphical display the toolkit would use
// can be opened now. POSIX: the X display of DISPLAY opens (libX11 is loaded
// at run time, as the toolkit does, so a machine without it answers false).
// Windows: the process runs on an interactive window station (a service or
// a scheduled task without a desktop answers false).
bool DisplayAvailable();
} // namespace Quorvel::Platform
