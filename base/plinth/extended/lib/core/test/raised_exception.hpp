#pragma once

// The exception value itself that a call raises, for tests that check an exception is kept
// and raised again unchanged.

#include <exception>

namespace plinth_extended::test {

// What `f()` raised, or null when it returned.
template <typename F>
std::exception_ptr raised_exception(F&& f) {
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace plinth_extended::test
