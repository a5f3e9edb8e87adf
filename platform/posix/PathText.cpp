#include "platform/PathText.h"

namespace Quorvel::Platform
{
// A path's narrow text is its bytes here, UTF-8 by the system's convention.
void UseUtf8Paths() {}

std::string Utf8PathText(const boost::filesystem::path& path)
{
    return path.string();
}
} // namespace Quorvel::Platform
