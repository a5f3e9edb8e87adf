#pragma once

// Runs the relaunch probe, which parses its own command line as the updater
// does, asks for the relaunch and hands over to the product program: on
// Linux the probe is replaced by the product; on Windows it starts the
// product and ends at once, so a product's record may come a little later.

#include <string>
#include <vector>

namespace Quorvel::Testing
{
struct ProbeRun
{
    int exitCode;
    std::string output; // standard output, line ends made "\n"
};

// `arguments` are UTF-8.
ProbeRun RunProbe(const std::vector<std::string>& arguments);

// The record the product wrote at `path`, line ends made "\n", once it equals
// `expected` or after a bounded wait.
std::string AwaitRecord(const std::string& path, const std::string& expected);
} // namespace Quorvel::Testing
