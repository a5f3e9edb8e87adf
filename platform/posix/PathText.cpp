/*
 * Returns the path's own bytes, without conversion or a UTF-8 check.
 */
#include "platform/PathText.h"

namespace Quorvel::Platform
{
std::string Utf8PathText(const boost::filesystem::path& path)
{
    return path.string();
}
} // namespace Quorvel::Platform
