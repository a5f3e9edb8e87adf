#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace Quorvel::Platform
{
// A path as UTF-8 text, the form Poco's file functions take: on Windows Poco
// turns UTF-8 into the wide form, while the path's narrow form is in the
// ANSI code page; elsewhere a path's bytes are its text.
std::string Utf8PathText(const boost::filesystem::path& path);
} // namespace Quorvel::Platform
