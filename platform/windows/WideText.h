#pragma once

// Conversions between the Windows wide text and the narrow texts of this
// build: UTF-8 (command-line arguments, messages) and the process's ANSI code
// page (paths, as the system's narrow-character functions read them).
#include <string>

namespace Quorvel::Platform::Windows
{
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromAnsi(const std::string& text);

// False when a character has no form in the ANSI code page (or the
// conversion fails); `out` is then unchanged.
bool AnsiFromWide(const std::wstring& text, std::string& out);
} // namespace Quorvel::Platform::Windows
