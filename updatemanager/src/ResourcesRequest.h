#pragma once

#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
std::string JoinStrings(const std::vector<std::string>& list, const std::string& separator);

// server + "/api/resources/" + type + "/" + skus joined by ";" + "/" + platform + "/" + tag
std::string BuildResourcesUrl(const std::string& server, const std::string& type,
                              const std::vector<std::string>& skus, const std::string& platform,
                              const std::string& tag);
} // namespace Quorvel::UpdateManager
