// An environment variable set (or, with nullptr, unset) for one scope, and put
// back as it was when the scope ends.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace kelvane::testing {

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = ::getenv(name))
            old_ = old;
        Set(name, value);
    }
    ~EnvironmentVariable() { Set(name_, old_ ? old_->c_str() : nullptr); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    // On Windows an empty value unsets the variable, as it does there for
    // every program.
    static void Set(const char* name, const char* value)
    {
#ifdef _WIN32
        ::_putenv_s(name, value != nullptr ? value : "");
#else
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
#endif
    }

    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace kelvane::testing
