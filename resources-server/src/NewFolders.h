#pragma once

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace Quorvel::Tools
{
// The folders one publish creates. Unless kept, they are removed again when
// the object goes, deepest first and only when empty, so a publish that fails
// leaves no empty folder behind.
class NewFolders
{
public:
    NewFolders() = default;
    ~NewFolders();
    NewFolders(const NewFolders&) = delete;
    NewFolders& operator=(const NewFolders&) = delete;

    // Creates `folder` and every missing folder above it. False with the reason.
    bool Create(const boost::filesystem::path& folder, std::string& error);
    // Creates `folder`, whose parent exists, only when it is not there yet:
    // `created` tells whether this call made it. False with the reason when it
    // can be neither made nor found. Its existence is checked and claimed in
    // one step, so of two publishes at once only one can make it.
    bool CreateNew(const boost::filesystem::path& folder, bool& made, std::string& error);
    void Keep() { kept = true; }

private:
    std::vector<boost::filesystem::path> created;
    bool kept = false;
};
} // namespace Quorvel::Tools
