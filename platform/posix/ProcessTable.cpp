#include "platform/posix/ProcessTable.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <dirent.h>

namespace Quorvel::Platform
{
namespace
{
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream stat(path);
    return std::string((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
}

// pid (name) state ppid pgrp ...: the name may hold anything, so the fields
// are read after its last parenthesis.
bool IsLiveMember(const std::string& stat, long group)
{
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    long memberGroup = 0;
    return fields >> state >> parent >> memberGroup && memberGroup == group && state != 'Z';
}
} // namespace

bool ProcessTableHasLiveMember(const std::string& folder, long group)
{
    DIR* table = opendir(folder.c_str());
    if (table == nullptr)
        return true;
    bool live = false;
    while (const dirent* entry = readdir(table))
    {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        if (IsLiveMember(ReadSmallFile(folder + "/" + entry->d_name + "/stat"), group))
        {
            live = true;
            break;
        }
    }
    closedir(table);
    return live;
}
} // namespace Quorvel::Platform
