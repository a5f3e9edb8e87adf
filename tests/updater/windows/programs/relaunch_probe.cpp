// Parses its own command line as the updater does, asks for the relaunch as a
// completed install would, and relaunches. It holds a file of the C run-time
// open, as the updater holds its log file.
#include "updater/CommandLine.h"

#include <cstdio>
#include <iostream>

int main()
{
    std::FILE* held = std::fopen("NUL", "rb");
    if (held == nullptr)
        return 4;
    Quorvel::Updater::ParseCommandLine();
    Quorvel::Updater::relaunchOnExit = true;
    Quorvel::Updater::RelaunchProduct();
    std::cout << "returned" << std::endl;
    return 0;
}
