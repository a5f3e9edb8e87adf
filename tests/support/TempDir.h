#pragma once

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace Quorvel::Testing
{
// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& Path() const { return path; }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

private:
    boost::filesystem::path path;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// The lines of a text, without their line feeds; a last line feed ends the
// last line rather than starting an empty one.
std::vector<std::string> SplitLines(const std::string& text);
// A file that runs as a program: "#!/bin/sh" followed by `body`.
void WriteScript(const std::string& path, const std::string& body);
} // namespace Quorvel::Testing
