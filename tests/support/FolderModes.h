#pragma once

#include <boost/filesystem/operations.hpp>

namespace Quorvel::Testing
{
// The permissions a folder kept to its owner reports: owner_all on POSIX;
// Windows has no modes: what Boost reports for a folder that is not read-only.
boost::filesystem::perms OwnerOnlyFolderPermissions();
} // namespace Quorvel::Testing
