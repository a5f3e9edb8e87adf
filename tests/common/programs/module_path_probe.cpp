// Writes the path GetDyLibFullPath finds for code in this executable to the
// file named by its first argument; the test starts it with a false argv[0].
#include "common/Paths.h"

#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::ofstream out(argv[1]);
    out << Quorvel::GetDyLibFullPath();
    return out ? 0 : 3;
}
