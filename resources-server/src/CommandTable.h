#pragma once

#include <set>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// One option of a sub-command as --help and the man page describe it.
struct OptionSpec
{
    std::string name;        // without "--"
    std::string value;       // the value's placeholder; empty for a flag
    std::string description; // one line
    bool required = false;
};

// A sub-command of resources-server: its name, what it does, its options.
struct CommandSpec
{
    std::string name;
    std::string summary;
    std::vector<OptionSpec> options;

    std::set<std::string> ValueOptions() const;
    std::set<std::string> Flags() const;
    std::vector<std::string> Required() const;
};

// Every sub-command, in the order the program's help lists them. The
// defaults named in the descriptions are this build's.
const std::vector<CommandSpec>& Commands();
// Null for an unknown name.
const CommandSpec* FindCommand(const std::string& name);

// "resources-server NAME --opt VALUE [--opt VALUE] ..." and one line per option.
std::string CommandHelp(const CommandSpec& command);
// The sub-commands with their summaries, and the program-wide options.
std::string ProgramHelp();
// The version and what the build compiled in.
std::string VersionText();
} // namespace Quorvel::Tools
