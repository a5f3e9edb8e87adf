// Stands in for a relaunched product: appends "[argument]" lines for its
// arguments (program path included) to the file named by its first argument.
#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::ofstream record(argv[1], std::ios::app);
    for (int i = 1; i < argc; ++i)
        record << '[' << argv[i] << "]\n";
    return record ? 0 : 3;
}
