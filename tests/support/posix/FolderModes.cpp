/*
 * Gives the permission set of a folder that its owner alone may read, write and enter.
 */
#include "tests/support/FolderModes.h"

namespace Quorvel::Testing
{
boost::filesystem::perms OwnerOnlyFolderPermissions()
{
    return boost::filesystem::owner_all;
}
} // namespace Quorvel::Testing
