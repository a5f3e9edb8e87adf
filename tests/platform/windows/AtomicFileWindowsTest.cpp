// The whole-or-nothing writer with a name that the ANSI code page cannot
// hold: the file appears under its own wide name.
#include "platform/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

TEST(AtomicFileWindows, ANameOutsideTheAnsiCodePageIsWrittenUnderThatName)
{
    TempDir dir;
    const fs::path target = dir.Path() / L"łódź Загрузки 日本.txt";
    Platform::AtomicFile file(target);
    std::string error;
    ASSERT_TRUE(file.Open(error)) << error;
    file.Stream() << "content";
    ASSERT_TRUE(file.Commit(error)) << error;
    fs::directory_iterator only(dir.Path());
    ASSERT_NE(only, fs::directory_iterator());
    EXPECT_EQ(only->path().filename().wstring(), L"łódź Загрузки 日本.txt");
    EXPECT_EQ(++only, fs::directory_iterator()) << "no temporary file is left";
}
} // namespace
} // namespace Quorvel::Testing
