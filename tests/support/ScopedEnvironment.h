#pragma once

#include "platform/Environment.h"

#include <cstdlib>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
// Sets (or, given no value, removes) an environment variable for the life of
// the object and puts the old state back afterwards. Test threads only.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : name(std::move(name))
    {
        if (const char* old = std::getenv(this->name.c_str()))
            previous = old;
        Apply(value);
    }
    ~ScopedEnvironment() { Apply(previous); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Apply(const std::optional<std::string>& value)
    {
        Platform::SetEnvironmentValue(name, value);
    }

    std::string name;
    std::optional<std::string> previous;
};

// Several variables set one after another, restored in reverse order, so a
// variable set twice gets its original value back.
class EnvironmentScope
{
public:
    EnvironmentScope() = default;
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;
    ~EnvironmentScope()
    {
        while (!scopes.empty())
            scopes.pop_back();
    }

    // No value removes the variable.
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        scopes.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }

private:
    std::vector<std::unique_ptr<ScopedEnvironment>> scopes;
};
} // namespace Quorvel::Testing
