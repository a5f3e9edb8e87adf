#pragma once

#include <exception>
#include <string>

namespace Quorvel
{
// The common exception: its text carries where it was raised,
// message + "(" + file + "::Line " + line + ")".
class CException : public std::exception
{
public:
    CException(const std::string& message, const std::string& file, int line);
    ~CException() override = default;
    const char* what() const noexcept override;

private:
    std::string whatText;
};
} // namespace Quorvel
