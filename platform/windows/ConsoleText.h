#pragma once

// UTF-8 text on its way to a standard handle of this process.
#include <streambuf>
#include <string>

#include <windows.h>

namespace Quorvel::Platform::Windows
{
// Writes `text` to `handle`: to a console as UTF-16 (WriteConsoleW), so it
// shows whatever the console's code page; to anything else (a file, a pipe)
// as the bytes given. False when the system takes less than all of it.
bool WriteUtf8(HANDLE handle, const std::string& text);

// A stream buffer over a handle that writes through WriteUtf8 when flushed
// and when full; a UTF-8 sequence cut by either waits for the rest. The
// handle stays the caller's. One thread at a time, as for any stream buffer.
class Utf8HandleBuffer : public std::streambuf
{
public:
    explicit Utf8HandleBuffer(HANDLE handle);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool WriteWholeSequences();

    HANDLE handle;
    char buffer[4096];
};
} // namespace Quorvel::Platform::Windows
