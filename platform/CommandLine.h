#pragma once

#include <string>
#include <vector>

namespace Quorvel::Platform
{
// The process's own arguments as the kernel holds them, the program path
// (element 0) dropped. Empty when they cannot be read.
std::vector<std::string> ProcessArguments();

// Splits a command line into arguments by the Windows C run-time rules:
// blanks and tabs separate arguments outside double quotes; a double quote
// toggles quoting (inside quotes, "" is a literal quote); 2n backslashes
// before a quote give n backslashes and the quote acts, 2n+1 give n
// backslashes and a literal quote; other backslashes are literal; "" alone is
// an empty argument. Every argument, the first included, follows these rules.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// One argument written for a command line so that SplitCommandLine (and the
// Windows C run-time) gives it back exactly: wrapped in double quotes, each
// embedded quote escaped with a backslash, and the backslashes before an
// escaped or the closing quote doubled. Portable (CommandLineQuoting.cpp).
std::string QuoteCommandLineArgument(const std::string& argument);
} // namespace Quorvel::Platform
