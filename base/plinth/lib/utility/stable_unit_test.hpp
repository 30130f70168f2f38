#pragma once

// The checker of frozen serialisation forms. A description lists example values with the
// exact S-expression text and the exact bytes each must produce; `Make<D>::tests()` gives the
// two checks, "sexp" then "bin_io", which serialise every example, compare, read back and
// compare with `equal`, raising at the first mismatch.
//
// D gives `using t`, `using Bin_io` (the nine binary converters), `static bool equal(const t&,
// const t&)`, `static std::vector<example<t>> examples()`, `t_of_sexp` and `sexp_of_t`
// (`Stable_unit_test_intf::Arg`).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/utility/stable_unit_test_intf.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Stable_unit_test {

template <typename T>
struct example {
    T value;
    std::string sexp;
    std::string bytes;
};

// A labelled check: it returns when every example passes, else raises.
struct check {
    std::string label;
    std::function<void()> run;
};

// The value's binary form as a string.
template <typename Bin_io, typename T>
std::string to_bin_string(const T& v) {
    return Binable::to_string<Bin_io>(v);
}

namespace detail {
inline parenlib::Sexp::t labelled(const char* label, parenlib::Sexp::t x) {
    return parenlib::Sexp::list({parenlib::Sexp::atom(label), std::move(x)});
}
inline parenlib::Sexp::t expected_but_got(parenlib::Sexp::t expected, parenlib::Sexp::t got) {
    return parenlib::Sexp::list(
        {labelled("Expected", std::move(expected)), labelled("But_got", std::move(got))});
}
}  // namespace detail

template <Stable_unit_test_intf::Arg D>
struct Make {
    using t = typename D::t;

    static std::vector<check> tests() { return {{"sexp", &sexp_check}, {"bin_io", &bin_io_check}}; }

private:
    static parenlib::Sexp::t ident(parenlib::Sexp::t s) { return s; }
    // Values are converted at once: a container type need not be copyable.
    [[noreturn]] static void fail(const char* message, parenlib::Sexp::t value) {
        Error::failwiths(message, std::move(value), &ident);
    }
    [[noreturn]] static void deserialization_mismatch(const char* message, const t& expected,
                                                      const t& got) {
        fail(message, detail::expected_but_got(D::sexp_of_t(expected), D::sexp_of_t(got)));
    }

    static void sexp_check() {
        for (const example<t>& e : D::examples()) {
            parenlib::Sexp::t expected = parenlib::Sexp::of_string(e.sexp);
            parenlib::Sexp::t produced = D::sexp_of_t(e.value);
            if (produced != expected) {
                fail("sexp serialization mismatch", detail::expected_but_got(expected, produced));
            }
            t read_back = D::t_of_sexp(produced);
            if (!D::equal(e.value, read_back)) {
                deserialization_mismatch("sexp deserialization mismatch", e.value, read_back);
            }
        }
    }

    static void bin_io_check() {
        using Bin_io = typename D::Bin_io;
        for (const example<t>& e : D::examples()) {
            std::string produced = to_bin_string<Bin_io>(e.value);
            if (produced != e.bytes) {
                fail("bin_io serialization mismatch",
                     parenlib::Sexp::list(
                         {D::sexp_of_t(e.value),
                          detail::labelled("Expected", parenlib::Sexp::atom(e.bytes)),
                          detail::labelled("But_got", parenlib::Sexp::atom(produced))}));
            }
            t read_back = Binable::of_string<Bin_io>(e.bytes);
            if (!D::equal(e.value, read_back)) {
                deserialization_mismatch("bin_io deserialization mismatch", e.value, read_back);
            }
        }
    }
};

}  // namespace plinth::Stable_unit_test
