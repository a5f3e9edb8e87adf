// updater.exe is a program of the GUI subsystem: started from a console, as
// cmd and PowerShell start a program whose output they do not redirect, it
// writes to that console and its exit code reaches the caller. (Wine hands a
// GUI program its parent's console by itself, so there this holds also
// without the program's own attaching; Windows does not.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace Quorvel::Testing
{
namespace
{
// The text of a console screen buffer, its lines joined by line feeds.
std::wstring ScreenText(HANDLE screen)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info))
        return L"";
    std::wstring text;
    std::vector<wchar_t> line(static_cast<size_t>(info.dwSize.X));
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row)
    {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), {0, row},
                                    &read);
        std::wstring part(line.data(), read);
        part.erase(part.find_last_not_of(L' ') + 1);
        text += part + L"\n";
    }
    return text;
}

// updater.exe lies beside the test program.
std::wstring UpdaterPath()
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring self(path.data(), length);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"updater.exe";
}

struct ConsoleRun
{
    DWORD exitCode = 0xFFFFFFFF;
    std::wstring screen;
};

// Runs updater.exe from a console of this process's own, passing it no
// handles.
ConsoleRun RunInConsole(const std::wstring& arguments)
{
    ConsoleRun run;
    FreeConsole();
    if (!AllocConsole())
        return run;
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    std::wstring commandLine = L"\"" + UpdaterPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process))
    {
        if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    run.screen = ScreenText(screen);
    CloseHandle(screen);
    FreeConsole();
    return run;
}

TEST(ConsoleOutput, HelpStartedFromAConsoleIsWrittenToItAndEndsWithZero)
{
    const ConsoleRun run = RunInConsole(L"--help");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.screen.find(L"Usage: updater --product-sku SKU"), std::wstring::npos)
        << run.screen;
}

TEST(ConsoleOutput, AnErrorGoesToTheConsoleWithItsExitCode)
{
    const ConsoleRun run = RunInConsole(L"--server");
    EXPECT_EQ(run.exitCode, 2u) << "a bad command line";
    EXPECT_NE(run.screen.find(L"updater: "), std::wstring::npos) << run.screen;
}
// The console's code page (437 here) has none of these characters.
TEST(ConsoleOutput, TextOutsideTheConsolesCodePageShowsAsWritten)
{
    const ConsoleRun run = RunInConsole(L"Łódź-Загрузки --server");
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_NE(run.screen.find(L"updater: ignoring unknown argument 'Łódź-Загрузки'"), std::wstring::npos)
        << run.screen;
}
} // namespace
} // namespace Quorvel::Testing
