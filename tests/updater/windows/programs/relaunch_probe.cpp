// Parses its own command line as the updater does, asks for the relaunch as a
// completed install would, and relaunches.
#include "updater/CommandLine.h"

#include <iostream>

int main()
{
    Quorvel::Updater::ParseCommandLine();
    Quorvel::Updater::relaunchOnExit = true;
    Quorvel::Updater::RelaunchProduct();
    std::cout << "returned" << std::endl;
    return 0;
}
