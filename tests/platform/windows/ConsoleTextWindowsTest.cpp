// UTF-8 text written to a standard handle: a console shows its characters
// whatever the console's code page; a file or a pipe gets its bytes.
#include "platform/windows/ConsoleText.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

namespace Quorvel::Testing
{
namespace
{
const std::string Text = "zoë łódź Загрузки Ωμέγα";
const std::wstring Wide = L"zoë łódź Загрузки Ωμέγα";

// The first line of a console screen buffer, without its trailing blanks.
std::wstring FirstLine(HANDLE screen)
{
    std::vector<wchar_t> line(200);
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), {0, 0}, &read);
    std::wstring text(line.data(), read);
    return text.erase(text.find_last_not_of(L' ') + 1);
}

// A console of this process's own, in a code page that has none of the text.
class ConsoleText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
        SetConsoleOutputCP(437);
        screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    }

    void TearDown() override
    {
        CloseHandle(screen);
        FreeConsole();
    }

    HANDLE screen = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleText, AConsoleShowsTheCharactersOfTheText)
{
    EXPECT_TRUE(Platform::Windows::WriteUtf8(screen, Text));
    EXPECT_EQ(FirstLine(screen), Wide);
}

// A flush after every byte, so most fall inside a character's bytes.
TEST_F(ConsoleText, AStreamFlushedInsideACharacterShowsItWhole)
{
    Platform::Windows::Utf8HandleBuffer buffer(screen);
    std::ostream out(&buffer);
    for (const char byte : Text)
        out << byte << std::flush;
    EXPECT_EQ(FirstLine(screen), Wide);
}

TEST(ConsoleTextRedirected, AFileGetsTheUtf8BytesUnchanged)
{
    TempDir dir;
    const std::wstring path = (dir.Path() / "out.txt").wstring();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        Platform::Windows::Utf8HandleBuffer buffer(file);
        std::ostream out(&buffer);
        out << Text << "\n" << std::flush;
    }
    CloseHandle(file);
    EXPECT_EQ(ReadFile(dir / "out.txt"), Text + "\n");
}
} // namespace
} // namespace Quorvel::Testing
