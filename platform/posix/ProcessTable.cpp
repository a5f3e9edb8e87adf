#include "platform/posix/ProcessTable.h"

#include <cerrno>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Quorvel::Platform
{
namespace
{
// The whole of a small file, or "" when it cannot be read: a process's
// entry can vanish between its open and its read (ESRCH), which a stream
// reports by throwing.
std::string ReadSmallFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return "";
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            text.clear();
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(descriptor);
    return text;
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
