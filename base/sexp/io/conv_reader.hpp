#pragma once

// Reading with conversion. A converter turns an S-expression into a value of the caller's
// type and reports failure by raising `Conv::Of_sexp_error` with the very node it rejected.
// The text is parsed plainly first; only when the converter fails is it read again with
// source ranges, and the failure is located at the rejected node's line and column, so
// successful conversions pay nothing for locations.

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/annotated.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/io/loader.hpp"

namespace parenlib::Sexp {

template <typename F>
using converted_t = std::decay_t<std::invoke_result_t<F&, const t&>>;

namespace Annotated {

template <typename T>
struct Result {
    T value;
};
// The converter's inner exception and the annotated node at which it failed.
struct Error {
    std::exception_ptr exc;
    t sexp;
};
template <typename T>
using conv_result = std::variant<Result<T>, Error>;

namespace detail {
// Runs `convert` on the plain value of `a`. None when it succeeds; the located failure when
// it raises Of_sexp_error at a node of `a`; an Of_sexp_error at a node that `a` does not
// contain, and any other exception, propagate.
std::optional<Error> run_located(const std::function<void(const Sexp::t&)>& convert, const t& a);
}  // namespace detail

// `f` applied to the plain value of `a`, or where in `a` it failed.
template <typename F, typename T = converted_t<F>>
conv_result<T> conv(F&& f, const t& a) {
    std::optional<T> out;
    if (auto err = detail::run_located([&](const Sexp::t& s) { out.emplace(f(s)); }, a)) {
        return *std::move(err);
    }
    return Result<T>{*std::move(out)};
}

// The located failure, not raised: Of_sexp_error(Conv_exn("<file>:<line>:<col>", exc), the
// plain value of `a`), with the line and column where `a` starts.
Conv::Of_sexp_error get_conv_exn(const std::string& file, std::exception_ptr exc, const t& a);

}  // namespace Annotated

// The converted value, or raises the located failure of `r`.
template <typename T>
T raise_conv_exn(const std::string& file, Annotated::conv_result<T> r) {
    if (auto* ok = std::get_if<Annotated::Result<T>>(&r)) {
        return std::move(ok->value);
    }
    const auto& e = std::get<Annotated::Error>(r);
    throw Annotated::get_conv_exn(file, e.exc, e.sexp);
}

// The converters' failure under this module's name too: a handler of either name catches it.
using Of_sexp_error = Conv::Of_sexp_error;

namespace Of_string_conv_exn {
// Converting a parsed string failed: the converter's exception, the whole value and the
// node it rejected.
class E : public Exception {
public:
    E(std::exception_ptr exc, t sexp, t sub_sexp)
        : exc_(std::move(exc)), sexp_(std::move(sexp)), sub_sexp_(std::move(sub_sexp)) {}
    const std::exception_ptr& exc() const noexcept { return exc_.get(); }
    const t& sexp() const noexcept { return sexp_; }
    const t& sub_sexp() const noexcept { return sub_sexp_; }

private:
    held_exception exc_;
    t sexp_;
    t sub_sexp_;
};
}  // namespace Of_string_conv_exn

namespace detail {
// Reads plainly and converts; when the converter raises Of_sexp_error, reads again with
// ranges and converts that tree, whose failure is the one located.
template <typename T, typename F, typename Read, typename Read_annotated>
Annotated::conv_result<T> gen_conv(Read read, Read_annotated read_annotated, F& f) {
    t v = read();
    try {
        return Annotated::Result<T>{f(v)};
    } catch (const Conv::Of_sexp_error&) {
        // Dropped: the second, located conversion below reports the failure.
    }
    return Annotated::conv(f, read_annotated());
}

// Reads plainly and converts; an Of_sexp_error becomes Of_string_conv_exn::E.
template <typename T, typename F, typename Read>
T gen_of_string_conv_exn(Read read, F& f) {
    t v = read();
    try {
        return f(v);
    } catch (const Conv::Of_sexp_error& e) {
        throw Of_string_conv_exn::E(e.inner(), v, e.sexp());
    }
}
}  // namespace detail

// Loads the single value of `file` and converts it; on Of_sexp_error the file is read again
// with ranges and `f` runs again on that tree, whose failure is the one located.
template <typename F, typename T = converted_t<F>>
Annotated::conv_result<T> load_sexp_conv(const std::string& file, F&& f, load_options o = {}) {
    std::vector<char> own;
    if (o.buf == nullptr) {
        own.resize(8192);
        o.buf = &own;
    }
    return detail::gen_conv<T>([&] { return load_sexp(file, o); },
                               [&] { return Annotated::load_sexp(file, o); }, f);
}

// As `load_sexp_conv`, raising Of_sexp_error(Annotated::Conv_exn("<file>:<line>:<col>",
// inner), node) when the conversion fails.
template <typename F, typename T = converted_t<F>>
T load_sexp_conv_exn(const std::string& file, F&& f, const load_options& o = {}) {
    return raise_conv_exn<T>(file, load_sexp_conv(file, f, o));
}

// One result per value of `file`, in file order. `f` runs from the last value to the first;
// when it fails, the file is read again with ranges and every value converted again.
template <typename F, typename T = converted_t<F>>
std::vector<Annotated::conv_result<T>> load_sexps_conv(const std::string& file, F&& f,
                                                       std::vector<char>* buf = nullptr) {
    std::vector<char> own;
    if (buf == nullptr) {
        own.resize(8192);
        buf = &own;
    }
    std::vector<t> rev = load_rev_sexps(file, buf);
    std::vector<Annotated::conv_result<T>> out;
    try {
        for (const t& v : rev) {
            out.push_back(Annotated::Result<T>{f(v)});
        }
    } catch (const Conv::Of_sexp_error&) {
        std::vector<Annotated::t> annotated = Annotated::load_rev_sexps(file, buf);
        if (annotated.empty()) {
            throw;
        }
        out.clear();
        for (const Annotated::t& a : annotated) {
            out.push_back(Annotated::conv(f, a));
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The converted values of `file`, in file order; raises the located failure of the last
// failing value.
template <typename F, typename T = converted_t<F>>
std::vector<T> load_sexps_conv_exn(const std::string& file, F&& f,
                                   std::vector<char>* buf = nullptr) {
    std::vector<char> own;
    if (buf == nullptr) {
        own.resize(8192);
        buf = &own;
    }
    std::vector<t> rev = load_rev_sexps(file, buf);
    std::vector<T> out;
    try {
        for (const t& v : rev) {
            out.push_back(f(v));
        }
    } catch (const Conv::Of_sexp_error&) {
        std::vector<Annotated::t> annotated = Annotated::load_rev_sexps(file, buf);
        if (annotated.empty()) {
            throw;
        }
        out.clear();
        for (const Annotated::t& a : annotated) {
            out.push_back(raise_conv_exn<T>(file, Annotated::conv(f, a)));
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// `f` applied to the single value of `str`; on Of_sexp_error the string is parsed again with
// ranges and converted again.
template <typename F, typename T = converted_t<F>>
Annotated::conv_result<T> of_string_conv(std::string_view str, F&& f) {
    return detail::gen_conv<T>([&] { return of_string(str); },
                               [&] { return Annotated::of_string(str); }, f);
}

template <typename F, typename T = converted_t<F>>
Annotated::conv_result<T> of_bigstring_conv(const Bigstring::t& buf, F&& f) {
    return detail::gen_conv<T>([&] { return of_bigstring(buf); },
                               [&] { return Annotated::of_bigstring(buf); }, f);
}

// `f` applied to the single value of `str`; raises Of_string_conv_exn::E when it fails,
// without parsing again.
template <typename F, typename T = converted_t<F>>
T of_string_conv_exn(std::string_view str, F&& f) {
    return detail::gen_of_string_conv_exn<T>([&] { return of_string(str); }, f);
}

template <typename F, typename T = converted_t<F>>
T of_bigstring_conv_exn(const Bigstring::t& buf, F&& f) {
    return detail::gen_of_string_conv_exn<T>([&] { return of_bigstring(buf); }, f);
}

}  // namespace parenlib::Sexp

namespace parenlib::Sexp {
// Registers the S-expression forms of Parse_error, Annotated::Conv_exn and
// Of_string_conv_exn::E; called by the library's `init`.
void register_reader_exceptions();
}  // namespace parenlib::Sexp
