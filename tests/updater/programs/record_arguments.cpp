// Stands in for a relaunched product: appends "[argument]" lines for its
// arguments (the program path left out) to the file named by its first
// argument. The arguments and the lines are UTF-8; on Windows they come from
// the wide command line, which any name reaches, split by the C run-time's
// rules (the program path included), as a product built with it has them.
#include "platform/CommandLine.h"
#include "platform/PathText.h"

#include <boost/filesystem/path.hpp>

#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/WideText.h"

#include <windows.h>
#endif

namespace
{
std::vector<std::string> Arguments()
{
#ifdef _WIN32
    std::vector<std::string> all = Quorvel::Platform::SplitCommandLine(
        Quorvel::Platform::Windows::Utf8FromWide(GetCommandLineW()));
    if (!all.empty())
        all.erase(all.begin());
    return all;
#else
    return Quorvel::Platform::ProcessArguments();
#endif
}
} // namespace

int main()
{
    Quorvel::Platform::UseUtf8Paths();
    const std::vector<std::string> arguments = Arguments();
    if (arguments.empty())
        return 2;
    std::ofstream record(boost::filesystem::path(arguments[0]).c_str(), std::ios::app);
    for (const std::string& argument : arguments)
        record << '[' << argument << "]\n";
    return record ? 0 : 3;
}
