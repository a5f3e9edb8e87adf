#include "updatemanager/src/ResourcesRequest.h"

namespace Quorvel::UpdateManager
{
std::string JoinStrings(const std::vector<std::string>& list, const std::string& separator)
{
    std::string joined;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (i > 0)
            joined += separator;
        joined += list[i];
    }
    return joined;
}

// Plain concatenation: the server value is used as configured and no segment
// is escaped, so the server sees exactly the SKUs it published.
std::string BuildResourcesUrl(const std::string& server, const std::string& type,
                              const std::vector<std::string>& skus, const std::string& platform,
                              const std::string& tag)
{
    return server + "/api/resources/" + type + "/" + JoinStrings(skus, ";") + "/" + platform + "/" +
           tag;
}
} // namespace Quorvel::UpdateManager
