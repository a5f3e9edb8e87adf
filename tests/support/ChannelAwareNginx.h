#pragma once

// The nginx configuration that serves a release folder with its affinity
// channels, the way the README shows it: nothing but static files.

#include "Nginx.h"

#include "common/BuildSettings.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Quorvel::Testing
{
// nginx's variable for a request field: "$http_" + the name in lower case
// with '-' as '_'.
inline std::string NginxFieldVariable(std::string field)
{
    std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) {
        return c == '-' ? '_' : static_cast<char>(std::tolower(c));
    });
    return "$http_" + field;
}

// The channel part of the nginx configuration: a safe channel name in the
// affinity field selects channels/<name>/, and a SKU the channel lacks falls
// back to the default answer.
inline Nginx::Options ChannelAwareNginx()
{
    const std::string field = NginxFieldVariable(BuildSettings::AffinityField);
    Nginx::Options options;
    options.httpDirectives = "  map " + field + " $release_channel {\n"
                             "    default /no-channel;\n"
                             "    \"~^[A-Za-z0-9_+-][A-Za-z0-9._+-]*$\" /channels/" + field +
                             ";\n  }\n";
    options.serverDirectives = "    location /api/resources/ {\n"
                               "      default_type application/json;\n"
                               "      try_files $release_channel$uri $uri =404;\n"
                               "    }\n";
    return options;
}
} // namespace Quorvel::Testing
