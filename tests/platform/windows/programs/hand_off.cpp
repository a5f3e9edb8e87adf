// An installer that hands off: `hand_off MARKER SECONDS` starts a copy of
// itself that writes its process id to MARKER.pid, sleeps SECONDS, then
// writes "installed" to MARKER; the first one exits 0 at once.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
bool Write(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fputs(text.c_str(), file);
    return std::fclose(file) == 0;
}

int Child(const std::string& marker, int seconds)
{
    Write(marker + ".pid", std::to_string(GetCurrentProcessId()));
    Sleep(static_cast<DWORD>(seconds) * 1000);
    return Write(marker, "installed") ? 0 : 3;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[3]) == "child")
        return Child(argv[1], std::atoi(argv[2]));
    if (argc != 3)
        return 2;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine = "\"" + std::string(self) + "\" \"" + argv[1] + "\" " + argv[2] + " child";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 4;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
