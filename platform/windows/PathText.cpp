#include "platform/PathText.h"

#include "platform/windows/WideText.h"

#include <algorithm>
#include <locale>

#include <windows.h>

namespace Quorvel::Platform
{
namespace
{
// UTF-8 <-> UTF-16 for the path library, which converts a whole text in one
// call. Like the system's own conversions it never fails: a byte that is no
// UTF-8, or a lone surrogate, becomes U+FFFD, so no path text ends a run.
class Utf8PathFacet : public std::codecvt<wchar_t, char, std::mbstate_t>
{
protected:
    result do_in(state_type&, const char* from, const char* fromEnd, const char*& fromNext,
                 wchar_t* to, wchar_t* toEnd, wchar_t*& toNext) const override
    {
        fromNext = from;
        toNext = to;
        if (from == fromEnd)
            return ok;
        const int units = MultiByteToWideChar(CP_UTF8, 0, from, static_cast<int>(fromEnd - from), to,
                                              static_cast<int>(toEnd - to));
        if (units <= 0)
            return error;
        fromNext = fromEnd;
        toNext = to + units;
        return ok;
    }

    result do_out(state_type&, const wchar_t* from, const wchar_t* fromEnd, const wchar_t*& fromNext,
                  char* to, char* toEnd, char*& toNext) const override
    {
        fromNext = from;
        toNext = to;
        if (from == fromEnd)
            return ok;
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, from, static_cast<int>(fromEnd - from), to,
                                              static_cast<int>(toEnd - to), nullptr, nullptr);
        if (bytes <= 0)
            return error;
        fromNext = fromEnd;
        toNext = to + bytes;
        return ok;
    }

    result do_unshift(state_type&, char* to, char*, char*& toNext) const override
    {
        toNext = to;
        return noconv;
    }
    int do_encoding() const noexcept override { return 0; }
    bool do_always_noconv() const noexcept override { return false; }
    int do_length(state_type&, const char* from, const char* fromEnd, size_t most) const override
    {
        return static_cast<int>(std::min(static_cast<size_t>(fromEnd - from), most * 4));
    }
    int do_max_length() const noexcept override { return 4; }
};
} // namespace

void UseUtf8Paths()
{
    boost::filesystem::path::imbue(std::locale(std::locale(), new Utf8PathFacet));
}

std::string Utf8PathText(const boost::filesystem::path& path)
{
    return Windows::Utf8FromWide(path.wstring());
}
} // namespace Quorvel::Platform
