#pragma once

// Helpers of the converter tests: building S-expressions tersely, catching a conversion
// failure's message and carried node, and counting copies.

#include <cstdint>
#include <exception>
#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::test {

inline Sexp::t A(const char* text) {
    return Sexp::atom(text);
}
inline Sexp::t L(std::initializer_list<Sexp::t> items) {
    return Sexp::list(items);
}

struct conv_failure {
    std::string message;  // the inner Failure's text, or "<not a Failure>"
    Sexp::t sexp;         // the carried node
    bool raised = false;
};

// Runs `f`, which must raise `Of_sexp_error` with a `Failure` inside.
template <typename F>
conv_failure catch_conv(F&& f) {
    conv_failure out;
    try {
        f();
    } catch (const Conv::Of_sexp_error& e) {
        out.raised = true;
        out.sexp = e.sexp();
        try {
            std::rethrow_exception(e.inner());
        } catch (const Failure& inner) {
            out.message = inner.message();
        } catch (...) {
            out.message = "<not a Failure>";
        }
    }
    return out;
}

// A value that counts how often values of its type are copied or moved, for tests showing
// that an operation's work grows linearly with its input.
struct counted {
    static inline int64_t transfers = 0;
    int64_t v = 0;
    explicit counted(int64_t x) : v(x) {}
    counted(const counted& o) : v(o.v) { ++transfers; }
    counted(counted&& o) noexcept : v(o.v) { ++transfers; }
    counted& operator=(const counted& o) {
        v = o.v;
        ++transfers;
        return *this;
    }
    counted& operator=(counted&& o) noexcept {
        v = o.v;
        ++transfers;
        return *this;
    }
};

// A converter of ints whose reader, after reading, rebinds `*victim` (when set), which may be
// the only handle on the value being read.
struct rebinding_int {
    static inline Sexp::t* victim = nullptr;
    static Sexp::t sexp_of(int64_t n) { return Conv::sexp_of_int(n); }
    static int64_t of_sexp(const Sexp::t& s) {
        const int64_t n = Conv::int_of_sexp(s);
        if (victim != nullptr) {
            *victim = Sexp::atom("rebound");
        }
        return n;
    }
};

}  // namespace parenlib::test
