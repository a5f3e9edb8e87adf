// Prints ComputeFileMd5 of a file, for timing against md5sum:
//
//   bench_md5 PATH
#include "updatemanager/src/DownloadVerification.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: bench_md5 PATH\n");
        return 2;
    }
    const std::string digest = Quorvel::UpdateManager::ComputeFileMd5(argv[1]);
    std::printf("%s\n", digest.c_str());
    return digest.empty() ? 1 : 0;
}
