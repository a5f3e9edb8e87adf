/*
 * Gives a path's text as UTF-8, converted from its wide form.
 */
#include "platform/PathText.h"

#include "platform/windows/WideText.h"

namespace Quorvel::Platform
{
std::string Utf8PathText(const boost::filesystem::path& path)
{
    return Windows::Utf8FromWide(path.wstring());
}
} // namespace Quorvel::Platform
