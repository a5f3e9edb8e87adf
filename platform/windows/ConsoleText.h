#pragma once

// UTF-8 text on its way to a standard handle of this process.
#include <mutex>
#include <streambuf>
#include <string>

#include <windows.h>

namespace Quorvel::Platform::Windows
{
// Writes `text` to `handle`: to a console as UTF-16 (WriteConsoleW), so it
// shows whatever the console's code page; to anything else (a file, a pipe)
// as the bytes given. False when the system takes less than all of it.
bool WriteUtf8(HANDLE handle, const std::string& text);

// A stream buffer over a handle that writes each insertion through WriteUtf8
// at once; a UTF-8 sequence cut by the end of one waits for the rest. The
// handle stays the caller's. Any thread: unlike a buffered stream buffer,
// every write takes the object's lock, as the C run-time's streams do.
class Utf8HandleBuffer : public std::streambuf
{
public:
    explicit Utf8HandleBuffer(HANDLE handle);

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type c) override;

private:
    bool Write(const char* text, size_t count);

    HANDLE handle;
    std::mutex lock;
    std::string cut; // the start of a sequence that the last write ended in
};
} // namespace Quorvel::Platform::Windows
