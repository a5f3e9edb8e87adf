#pragma once

namespace Quorvel::Platform
{
// A program of the Windows GUI subsystem started from a console gets no
// standard streams: from this call on, standard output and standard error
// that nobody redirected write to the console of the process that started
// it, when that process has one. Started from Explorer, or elsewhere, or with
// both streams already set, nothing changes and no console is opened.
// Either way, std::cout and std::cerr then write their UTF-8 text to a
// console as the characters it encodes (Windows: as UTF-16), and to a file
// or a pipe as the bytes unchanged. Main thread, before anything is written.
void UseParentConsole();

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
