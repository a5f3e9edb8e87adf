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

// A fresh folder for what a definition file names, removed with its
// content. A document's texts are UTF-8, and its paths hold whatever name the
// user's folders have: this one is named in Polish, Cyrillic and Chinese,
// below the test user's temporary folder.
class ScannerFolder
{
public:
    ScannerFolder()
        : path(temp.Path() / ("scanner \xc5\x82ukasz \xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83"
                              "\xd0\xb7\xd0\xba\xd0\xb8 \xe4\xb8\x8b\xe8\xbd\xbd"))
    {
        boost::filesystem::create_directories(path);
    }
    ScannerFolder(const ScannerFolder&) = delete;
    ScannerFolder& operator=(const ScannerFolder&) = delete;

    const boost::filesystem::path& Path() const { return path; }

private:
    TempDir temp;
    boost::filesystem::path path;
};

// A fresh folder in the build's program folder, removed with its content,
// for files whose paths a test writes into a batch file as they are: cmd.exe
// reads a batch file in the OEM code page, so such a folder has an ASCII name.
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

    ScannerFolder folder;
    std::string folderText = folder.Path().string();
    std::string file = Dir("scanner.json");
    ScopedEnvironment home{"HOME", std::string("/home/tester")};
    ScratchRegistry registry;
    LogCapture log;
    UpdateManager::Scanner scanner{"windows"};
};
} // namespace Quorvel::Testing
