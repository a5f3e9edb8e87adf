#include "common/CException.h"

namespace Quorvel
{
CException::CException(const std::string& message, const std::string& file, int line)
    : whatText(message + "(" + file + "::Line " + std::to_string(line) + ")")
{
}

const char* CException::what() const noexcept
{
    return whatText.c_str();
}
} // namespace Quorvel
