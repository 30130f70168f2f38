#pragma once

// The declared result of operations that never return to their caller (C++ marks them
// [[noreturn]] as well): a type without values.

#include <exception>

namespace plinth::Never_returns {

class t {
public:
    t() = delete;
    t(const t&) = delete;
    t& operator=(const t&) = delete;
};

// Cannot be reached: no `t` exists.
template <typename T>
[[noreturn]] T never_returns(const t&) {
    std::terminate();
}

}  // namespace plinth::Never_returns
