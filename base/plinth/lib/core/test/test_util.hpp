#pragma once

// Helpers shared by this library's tests: the exact text an exception carries, machine
// forms, and whether a sanitizer watches.

#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::test {

// GCC names a sanitizer by a macro, clang by a feature; tests ask these macros.
#if defined(__SANITIZE_ADDRESS__)
#define PLINTH_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLINTH_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define PLINTH_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLINTH_TEST_TSAN 1
#endif
#endif

// Whether the tests run under a sanitizer, whose slower allocation and larger frames put the
// deepest cases out of a test's time budget.
#if defined(PLINTH_TEST_ASAN) || defined(PLINTH_TEST_TSAN)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

inline std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

// The message of the `E` that `f` raises, or a text saying that it raised something else.
template <typename E, typename F>
std::string message_of(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.message();
    } catch (const std::exception& e) {
        return std::string("other exception: ") +
               parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    }
    return "no exception";
}

// The message of the Failure inside the Of_sexp_error that `f` raises.
template <typename F>
std::string of_sexp_message(F f) {
    try {
        f();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        try {
            std::rethrow_exception(e.inner());
        } catch (const parenlib::Text_exception& inner) {
            return inner.message();
        } catch (...) {
            return "inner exception without a message";
        }
    } catch (const std::exception& e) {
        return std::string("other exception: ") +
               parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    }
    return "no exception";
}

// The machine form of the exception `f` raises, or "no exception".
template <typename F>
std::string raised(F&& f) {
    try {
        f();
    } catch (...) {
        return parenlib::Sexp::to_string(parenlib::Conv::sexp_of_exn(std::current_exception()));
    }
    return "no exception";
}

// The message of the `E` that `f` raises (the file of a position exception), or a description
// of what happened instead.
template <typename E, typename F>
std::string raised(F&& f) {
    try {
        f();
    } catch (const E& e) {
        if constexpr (std::is_base_of_v<parenlib::Text_exception, E>) {
            return e.message();
        } else if constexpr (std::is_base_of_v<parenlib::Position_exception, E>) {
            return e.file();
        } else if constexpr (std::is_same_v<E, parenlib::Conv::Of_sexp_error>) {
            // The message of the inner failure, else the inner exception's rendering.
            try {
                std::rethrow_exception(e.inner());
            } catch (const parenlib::Failure& inner) {
                return inner.message();
            } catch (const std::exception&) {
                return Exn::to_string(std::current_exception());
            }
        } else {
            return Exn::to_string(std::current_exception());
        }
    } catch (const std::exception&) {
        return "other exception: " + Exn::to_string(std::current_exception());
    }
    return "no exception";
}

}  // namespace plinth::test
