#pragma once

// Helpers of the time and calendar tests: the text an expected exception carries.

#include <exception>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/exn.hpp"
#include "base/sexp/exception.hpp"
#include "base/sexp/of_sexp_error.hpp"

namespace plinth::test {

// The message of the `E` that `f` raises, or a description of what happened instead.
template <typename E, typename F>
std::string raised(F&& f) {
    try {
        f();
    } catch (const E& e) {
        if constexpr (std::is_base_of_v<parenlib::Text_exception, E>) {
            return e.message();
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

// Sets `TZ` (or unsets it for none) for the life of the object; on exit restores it and
// refreshes the machine zone. Callers refresh the machine zone themselves after setting.
class scoped_tz {
public:
    explicit scoped_tz(const char* value);
    ~scoped_tz();
    scoped_tz(const scoped_tz&) = delete;
    scoped_tz& operator=(const scoped_tz&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace plinth::test
