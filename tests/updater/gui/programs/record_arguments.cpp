// Stands in for the relaunched product: writes each of its arguments (the
// first names the file to write) on a line of its own into that file.
#include <fstream>
#include <iostream>

int main(int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: record_arguments FILE [ARG...]" << std::endl;
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i)
        out << argv[i] << '\n';
    return out ? 0 : 3;
}
