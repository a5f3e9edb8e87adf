#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace Quorvel::Platform
{
// Makes a path's narrow text UTF-8 for the rest of the process (on Windows
// the path library would take the ANSI code page, which lacks most names;
// elsewhere a path's bytes are its text already). Called first thing in
// main, before any path is made.
void UseUtf8Paths();

// A path as UTF-8 text, the form Poco's file functions take.
std::string Utf8PathText(const boost::filesystem::path& path);
} // namespace Quorvel::Platform
