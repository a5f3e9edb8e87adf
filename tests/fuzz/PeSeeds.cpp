// Writes PE images with version resources into a folder, as fuzz seeds.
#include "tests/support/PeBuilder.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: fuzz_pe_seeds FOLDER\n";
        return 2;
    }
    using namespace Quorvel::Testing;
    int written = 0;
    // Three switches give eight images, seed0 to seed7. The last switch varies fastest: seed0 is
    // 32-bit with neither extra, seed1 adds the fixed information and seed4 is the first 64-bit
    // one.
    for (bool is64Bit : {false, true})
        for (bool others : {false, true})
            for (bool fixedInfo : {false, true})
            {
                PeImageOptions options;
                options.is64Bit = is64Bit;
                options.withOtherResources = others;
                options.withFixedInfo = fixedInfo;
                options.fileVersion[0] = 300;
                const std::string path = std::string(argv[1]) + "/seed" + std::to_string(written++) + ".exe";
                // The temporary stream closes at the end of the statement, so each seed is written
                // out before the next begins.
                std::ofstream(path, std::ios::binary) << BuildPeImage(options).bytes;
            }
    return 0;
}
