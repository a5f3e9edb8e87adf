#pragma once

namespace Quorvel::Platform
{
// Whether standard error is a terminal (POSIX: isatty; Windows: a console,
// GetConsoleMode on its handle answers).
bool StandardErrorIsTerminal();

// From the first call on, an interrupt from the terminal (Ctrl-C: SIGINT and
// SIGTERM on POSIX; a console control handler on Windows) only counts; the
// second one ends the process as it would have without this. Main thread.
void CountInterrupts();
// Interrupts seen since CountInterrupts; any thread.
int InterruptCount();
} // namespace Quorvel::Platform
