#include "updatemanager/release/OwnFileNames.h"

#include <boost/algorithm/string/predicate.hpp>

namespace Quorvel::UpdateManager
{
bool IsUpdaterOwnFileName(const std::string& name)
{
    const std::string opened = name.substr(0, name.find_last_not_of(". ") + 1);
    if (boost::algorithm::istarts_with(opened, RunFolderPrefix))
        return true;
    for (const char* suffix : {LockSuffix, PartialRecordSuffix, ConfirmSuffix})
        if (boost::algorithm::iends_with(opened, suffix))
            return true;
    return false;
}
} // namespace Quorvel::UpdateManager
