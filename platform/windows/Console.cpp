#include "platform/Console.h"

#include "platform/windows/ConsoleText.h"

#include <atomic>
#include <cstdio>
#include <iostream>

#include <io.h>
#include <windows.h>

namespace Quorvel::Platform
{
namespace
{
std::atomic<int> interrupts{0};

// Runs on a thread of the system's; the first interrupt only counts, later
// ones go on to the default handler, which ends the process.
BOOL WINAPI CountInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    return interrupts.fetch_add(1, std::memory_order_relaxed) == 0 ? TRUE : FALSE;
}
// A handle that a caller gave (a console, a file, a pipe) is kept as it is.
bool IsSet(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The C run-time set the stream up without a file; the system's handle is
// set too, for the console checks that ask for it.
void WriteToConsole(FILE* stream, DWORD which)
{
    if (std::freopen("CONOUT$", "w", stream) == nullptr)
        return;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

// The C run-time writes bytes, which a console reads in its own code page:
// the stream writes UTF-16 to it instead. Text to a file or a pipe keeps
// its UTF-8 bytes. The buffer outlives the stream's last flush at exit.
void ShowUtf8OnConsole(std::ostream& stream, DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return;
    stream.flush();
    stream.rdbuf(new Windows::Utf8HandleBuffer(handle));
}

void AttachParentConsole()
{
    const bool output = IsSet(STD_OUTPUT_HANDLE);
    const bool error = IsSet(STD_ERROR_HANDLE);
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!output)
        WriteToConsole(stdout, STD_OUTPUT_HANDLE);
    if (!error)
        WriteToConsole(stderr, STD_ERROR_HANDLE);
    std::cout.clear();
    std::cerr.clear();
}
} // namespace

void UseParentConsole()
{
    AttachParentConsole();
    ShowUtf8OnConsole(std::cout, STD_OUTPUT_HANDLE);
    ShowUtf8OnConsole(std::cerr, STD_ERROR_HANDLE);
}

bool StandardErrorIsTerminal()
{
    DWORD mode = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return error != nullptr && error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) != FALSE;
}

void CountInterrupts()
{
    SetConsoleCtrlHandler(CountInterrupt, TRUE);
}

int InterruptCount()
{
    return interrupts.load(std::memory_order_relaxed);
}
} // namespace Quorvel::Platform
