#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace Quorvel::Testing
{
TempDir::TempDir()
{
    // Each % becomes a random hexadecimal digit, which keeps parallel runs apart.
    path = boost::filesystem::temp_directory_path() /
           boost::filesystem::unique_path("updater-test-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(path);
}

TempDir::~TempDir()
{
    // With an error code the call reports a failed removal instead of throwing out of the
    // destructor.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path, ignored);
}

void WriteFile(const std::string& path, const std::string& content)
{
    // The path's own form: wide on Windows, where a narrow open takes the ANSI
    // code page.
    std::ofstream file(boost::filesystem::path(path).c_str(), std::ios::binary | std::ios::trunc);
    file << content;
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(boost::filesystem::path(path).c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);)
        lines.push_back(line);
    return lines;
}

void WriteScript(const std::string& path, const std::string& body)
{
    WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}
} // namespace Quorvel::Testing
