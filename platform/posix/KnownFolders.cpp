#include "platform/KnownFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace Quorvel::Platform
{
namespace
{
std::string TrimSlashes(std::string path)
{
    // "/home/u//" becomes "/home/u", but "/" alone must stay, or the root would turn into an empty
    // path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeFolder()
{
    std::string home = EnvironmentValue("HOME");
    if (!home.empty())
        return home;
    // HOME can be unset or empty, so the password database is asked next.
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The XDG_DOWNLOAD_DIR= line of user-dirs.dirs, with $HOME expanded and its
// shell quoting removed; empty when there is none.
std::string DownloadsFromUserDirs(const std::string& home)
{
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (config.empty())
    {
        if (home.empty())
            return "";
        config = home + "/.config";
    }
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOWNLOAD_DIR=";
    while (std::getline(file, line))
    {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const std::string homeVariable = "$HOME";
        if (value.compare(0, homeVariable.size(), homeVariable) == 0)
        {
            if (home.empty())
                return "";
            value = home + value.substr(homeVariable.size());
        }
        return value;
    }
    return "";
}
// A relative XDG path is to be ignored, as the base-directory rules say.
std::string StateFolder()
{
    const std::string state = EnvironmentValue("XDG_STATE_HOME");
    if (!state.empty() && state[0] == '/')
        return state;
    const std::string home = HomeFolder();
    return home.empty() ? "" : home + "/.local/state";
}
} // namespace

bool LookupKnownFolder(KnownFolder folder, std::string& out)
{
    std::string path;
    switch (folder)
    {
    case KnownFolder::ProgramData:
        path = "/var/lib";
        break;
    case KnownFolder::ProgramFilesX86:
    case KnownFolder::ProgramFilesX64:
        path = "/opt";
        break;
    case KnownFolder::Profile:
        path = HomeFolder();
        break;
    case KnownFolder::UserState:
        path = StateFolder();
        break;
    case KnownFolder::Downloads:
    {
        path = EnvironmentValue("XDG_DOWNLOAD_DIR");
        if (path.empty())
        {
            const std::string home = HomeFolder();
            path = DownloadsFromUserDirs(home);
            if (path.empty() && !home.empty())
                path = home + "/Downloads";
        }
        break;
    }
    }
    if (path.empty())
        return false;
    out = TrimSlashes(path);
    return true;
}
} // namespace Quorvel::Platform
