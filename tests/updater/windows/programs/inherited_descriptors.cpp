// Writes the numbers of the C run-time descriptors above standard error that
// it was started with (handed over by the program that started it), one per
// line and then "end", to the file named by its first argument.
#include <io.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string text;
    for (int fd = 3; fd < 2048; ++fd)
        if (_get_osfhandle(fd) != -1)
            text += std::to_string(fd) + "\n";
    text += "end\n";
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 4;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written ? 0 : 5;
}
