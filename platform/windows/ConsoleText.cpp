#include "platform/windows/ConsoleText.h"

#include "platform/windows/WideText.h"

namespace Quorvel::Platform::Windows
{
namespace
{
bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != FALSE;
}

// How many bytes at the end of `text` start a sequence it does not finish.
size_t CutSequence(const char* text, size_t size)
{
    for (size_t back = 1; back <= 3 && back <= size; ++back)
    {
        const unsigned char byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}
} // namespace

bool WriteUtf8(HANDLE handle, const std::string& text)
{
    if (text.empty())
        return true;
    if (IsConsole(handle))
    {
        const std::wstring wide = WideFromUtf8(text);
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
               written == wide.size();
    }
    DWORD written = 0;
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

Utf8HandleBuffer::Utf8HandleBuffer(HANDLE handle) : handle(handle)
{
}

std::streamsize Utf8HandleBuffer::xsputn(const char* text, std::streamsize count)
{
    return Write(text, static_cast<size_t>(count)) ? count : 0;
}

Utf8HandleBuffer::int_type Utf8HandleBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return Write(&one, 1) ? c : traits_type::eof();
}

bool Utf8HandleBuffer::Write(const char* text, size_t count)
{
    const std::lock_guard<std::mutex> guard(lock);
    cut.append(text, count);
    const size_t kept = CutSequence(cut.data(), cut.size());
    const bool written = WriteUtf8(handle, cut.substr(0, cut.size() - kept));
    cut.erase(0, cut.size() - kept);
    return written;
}
} // namespace Quorvel::Platform::Windows
