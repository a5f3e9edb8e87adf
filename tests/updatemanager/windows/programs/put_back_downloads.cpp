// Run by CTest after the engine tests: puts the user's own Downloads folder
// back if a test died while it had the folder redirected.
#include "tests/support/DownloadsFolder.h"

#include <cstdio>
#include <exception>

int main()
{
    try
    {
        if (Quorvel::Testing::PutBackDownloadsFolder())
            std::printf("a test that died had left the Downloads folder redirected: put back\n");
        else
            std::printf("the Downloads folder is the user's own\n");
        return 0;
    }
    catch (const std::exception& error)
    {
        std::printf("%s\n", error.what());
        return 1;
    }
}
