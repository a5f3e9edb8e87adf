#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace Quorvel::UpdateManager
{
// A random id that stands for this installation in staged rollouts and
// outcome reports: 32 lower-case hexadecimal digits, drawn once and kept in
// `file`. It says nothing about the user or the machine.
//
// The id in the file, drawn and written first when there is none (or it is
// not of the form above). Empty, with the reason in `problem`, when the file
// cannot be written: then no staged release reaches this installation. Two
// updaters drawing at once both end with the id that was written last.
std::string ReadOrDrawInstallationId(const boost::filesystem::path& file, std::string& problem);

// "installation-id" in the user's state folder; empty when there is none.
boost::filesystem::path InstallationIdFile();
} // namespace Quorvel::UpdateManager
