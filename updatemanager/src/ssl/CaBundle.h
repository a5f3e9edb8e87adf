#pragma once

#include <string>
#include <vector>

namespace Poco::Quorvel
{
// The CA certificates the program trusts besides the system store: the PEM
// text compiled in from the build's UPDATER_CA_BUNDLE file (empty by default),
// held as a process-wide list of lines. Thread-safe.
class CaBundle
{
public:
    // The bundle's non-blank lines, without line ends; empty for an empty
    // bundle. Built on first use, and again while it is empty.
    static std::vector<std::string> Lines();

    // Replaces the compiled-in text for the rest of the process. Only a TLS
    // set-up that has not yet run sees it: for test programs and for programs
    // that bring trust of their own.
    static void SetPemText(const std::string& text);
};
} // namespace Poco::Quorvel
