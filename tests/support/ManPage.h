#pragma once

#include <set>
#include <string>

namespace Quorvel::Testing
{
// The options a --help text lists: the first word of each line that starts
// with blanks and a '-', and a second one after a comma ("--help, -h").
std::set<std::string> OptionsInHelp(const std::string& help);

// The options a man page describes in section `section` (".SH NAME" up to
// the next ".SH"): the words with a leading '-' on the line after each ".TP",
// with roff's "\-" read as '-'.
std::set<std::string> OptionsInManSection(const std::string& page, const std::string& section);
} // namespace Quorvel::Testing
