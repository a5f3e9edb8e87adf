#include "tests/support/FolderModes.h"

namespace Quorvel::Testing
{
// Boost reads only the read-only attribute: read and write for everyone.
boost::filesystem::perms OwnerOnlyFolderPermissions()
{
    namespace fs = boost::filesystem;
    return fs::owner_read | fs::owner_write | fs::group_read | fs::group_write | fs::others_read |
           fs::others_write;
}
} // namespace Quorvel::Testing
