#pragma once

// Helpers of the typed connection tests: binary forms as hex text, the S-expression of what a
// function raised, and the check of a scenario's messages.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/common.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic::Versioned_typed_tcp::test {

inline std::string hex(const wirepack::Common::buf& b, int64_t pos, int64_t len) {
    std::string out;
    for (int64_t i = pos; i < pos + len; ++i) {
        out += parenlib::format(out.empty() ? "%02X" : " %02X", int64_t{b.get(i)});
    }
    return out;
}
inline wirepack::Common::buf buffer_of_hex(const std::string& text) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < text.size(); i += 3) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    wirepack::Common::buf b(static_cast<int64_t>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        b.set(static_cast<int64_t>(i), bytes[i]);
    }
    return b;
}

// The binary form of `v` as hex bytes separated by blanks.
template <typename T>
std::string hex_of(const T& v) {
    using Io = wirepack::Binable::S<T>;
    wirepack::Common::buf b(Io::bin_size_t(v));
    const int64_t end = Io::bin_write_t(b, 0, v);
    EXPECT_EQ(end, b.length());
    return hex(b, 0, end);
}

// The machine form of the S-expression of what `f` raised.
template <typename F>
std::string raised(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
        return parenlib::Sexp::to_string_mach(
            parenlib::Conv::sexp_of_exn(std::current_exception()));
    }
    return "<nothing raised>";
}

// Ends a scenario's child with whether `got` is `want`, saying what came when it is not.
inline void expect(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    if (got != want) {
        for (const std::string& g : got) {
            plinth::Plinth_printf::eprintf("got: %s\n", g);
        }
        nimbic::test::end_child(false);
    }
}

}  // namespace nimbic::Versioned_typed_tcp::test
