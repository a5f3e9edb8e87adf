// Writes the numbers of the descriptors it was started with, one per line, to
// the file named by its first argument (its own descriptors left out).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::set<int> open;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return 3;
    while (const dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] != '.')
            open.insert(std::atoi(entry->d_name));
    }
    open.erase(dirfd(folder));
    closedir(folder);
    std::string text;
    for (int fd : open)
        text += std::to_string(fd) + "\n";
    const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return 4;
    const bool written = write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(out);
    return written ? 0 : 5;
}
