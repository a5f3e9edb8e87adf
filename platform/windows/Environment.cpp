#include "platform/Environment.h"

#include "platform/windows/WideText.h"

#include <cstdlib>

namespace Quorvel::Platform
{
std::optional<std::string> EnvironmentValue(const std::string& name)
{
    const wchar_t* value = _wgetenv(Windows::WideFromUtf8(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return Windows::Utf8FromWide(value);
}

bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value)
{
    // The C run-time keeps its own copy of the environment, which getenv
    // reads and _wputenv_s updates together with the system's; an empty
    // value removes the variable.
    return _wputenv_s(Windows::WideFromUtf8(name).c_str(),
                      value ? Windows::WideFromUtf8(*value).c_str() : L"") == 0;
}
} // namespace Quorvel::Platform
