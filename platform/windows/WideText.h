#pragma once

// Conversions between the Windows wide text (UTF-16) and the narrow text of
// this build, which is UTF-8 for paths, arguments and messages alike.
#include <string>

namespace Quorvel::Platform::Windows
{
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

// False when the text is no valid UTF-16 (a lone surrogate), which has no
// UTF-8 form that names the same file; `out` is then unchanged.
bool Utf8FromWideStrictly(const std::wstring& text, std::string& out);

// A path in the form the system's wide file functions open at any length:
// an absolute path too long for the classic limit becomes a full path in the
// "\\?\" form (the system then cleans up nothing, so the full path is
// made first); others stay as they are.
std::wstring WideFilePath(const std::wstring& path);
std::wstring WideFilePath(const std::string& path);
} // namespace Quorvel::Platform::Windows
