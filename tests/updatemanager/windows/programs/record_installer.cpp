// Stands in for an installer that is a real Windows program, whatever its
// file is named: appends its command line after its own name, as one line, to
// the file that QUORVEL_TEST_RECORD names, as the batch files of
// tests/support/Scripts.h record theirs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main()
{
    const wchar_t* record = _wgetenv(L"QUORVEL_TEST_RECORD");
    if (record == nullptr)
        return 2;
    // The program's name ends at the first blank outside double quotes.
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line)
        if (*line == L'"')
            quoted = !quoted;
    while (*line == L' ' || *line == L'\t')
        ++line;
    const int size = WideCharToMultiByte(CP_ACP, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, line, -1, text.data(), size, nullptr, nullptr);
    FILE* file = _wfopen(record, L"ab");
    if (file == nullptr)
        return 3;
    std::fprintf(file, "%s\r\n", text.c_str());
    return std::fclose(file) == 0 ? 0 : 3;
}
