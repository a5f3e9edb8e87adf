// Parses its own command line as the updater does, asks for the relaunch as a
// completed install would, and relaunches. It holds a file and a socket open
// without close-on-exec, as the updater holds its log file and connections.
#include "updater/CommandLine.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

int main()
{
    const int file = open("/dev/null", O_RDONLY);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (file < 0 || socket < 0)
        return 4;
    Quorvel::Updater::ParseCommandLine();
    Quorvel::Updater::relaunchOnExit = true;
    Quorvel::Updater::RelaunchProduct();
    std::cout << "returned" << std::endl;
    return 0;
}
