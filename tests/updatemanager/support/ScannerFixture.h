#pragma once
// Shared by the scanner's tests: definition files written into a fresh
// folder and loaded by a scanner for the platform word "windows".

#include "updatemanager/src/scanner/Scanner.h"

#include "common/Paths.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/updatemanager/support/ScratchRegistry.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
// A text as the inside of a JSON string.
inline std::string JsonEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Replaces every "$DIR" of a document with the folder's text.
inline std::string WithFolder(std::string json, const std::string& folder)
{
    const std::string text = JsonEscaped(folder);
    for (size_t at = json.find("$DIR"); at != std::string::npos; at = json.find("$DIR", at + text.size()))
        json.replace(at, 4, text);
    return json;
}

// A fresh folder in the build's program folder, removed with its content.
// A definition file's texts are UTF-8, and on Windows a rule's path is made
// from them through the ANSI code page, so a folder that a document names
// needs an ASCII name there (the test user's temporary folder has none).
class AsciiFolder
{
public:
    AsciiFolder()
        : path(boost::filesystem::absolute(TEST_BIN_DIR) /
               boost::filesystem::unique_path("scanner-test-%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(path);
    }
    ~AsciiFolder()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path, ignored);
    }
    AsciiFolder(const AsciiFolder&) = delete;
    AsciiFolder& operator=(const AsciiFolder&) = delete;

    const boost::filesystem::path& Path() const { return path; }

private:
    boost::filesystem::path path;
};

class ScannerFile : public ::testing::Test
{
protected:
    bool Load(const std::string& json, UpdateManager::Scanner& target)
    {
        WriteFile(file, WithFolder(json, folderText));
        return target.Load(file);
    }
    bool Load(const std::string& json) { return Load(json, scanner); }

    // A file of the folder as a document names it: "$DIR/" + name.
    std::string Dir(const std::string& name) const { return folderText + "/" + name; }

    std::string VersionOf(const std::string& sku, const std::string& type = "soft")
    {
        return scanner.FindProduct({sku, type}).localVersion;
    }

    // The text a folder token puts in.
    static std::string KnownFolderText(KnownFolder known)
    {
        std::string text;
        EXPECT_TRUE(GetKnownFolderPath(known, text));
        return text;
    }

    AsciiFolder folder;
    std::string folderText = folder.Path().string();
    std::string file = Dir("scanner.json");
    ScopedEnvironment home{"HOME", std::string("/home/tester")};
    ScratchRegistry registry;
    LogCapture log;
    UpdateManager::Scanner scanner{"windows"};
};
} // namespace Quorvel::Testing
