#pragma once

// S-expressions parsed from a reader across refills, one at a time or as a pipe, and files of
// S-expressions loaded and converted to values, with the file position of a failed conversion.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/core/annotated.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/parse_pos.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/io/conv_reader.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/unix/io/reader.hpp"

namespace nimbic::Reader {

struct read_sexp_options {
    // Where the input stands: line, column and offset carry on from it.
    std::optional<parenlib::Sexp::Parse_pos::t> parse_pos = std::nullopt;
};
// The next S-expression; Eof after white space only. Input ending inside one fails with
// "Reader.read_sexp got unexpected eof".
Deferred::t<Read_result::t<parenlib::Sexp::t>> read_sexp(const t& r, read_sexp_options o = {});
// Every S-expression up to the end of the input; the reader is closed at the end, then the pipe.
Pipe::Reader::t<parenlib::Sexp::t> read_sexps(const t& r, read_sexp_options o = {});

struct load_options {
    bool exclusive = false;
};
template <typename A>
using conv = std::function<A(const parenlib::Sexp::t&)>;
// Exactly one S-expression of the file, converted.
template <typename A>
Deferred::t<plinth::Or_error::t<A>> load_sexp(const std::string& file, conv<A> f,
                                              load_options o = {});
template <typename A>
Deferred::t<plinth::Or_error::t<std::vector<A>>> load_sexps(const std::string& file, conv<A> f,
                                                            load_options o = {});
template <typename A>
Deferred::t<A> load_sexp_exn(const std::string& file, conv<A> f, load_options o = {});
template <typename A>
Deferred::t<std::vector<A>> load_sexps_exn(const std::string& file, conv<A> f, load_options o = {});

namespace Internal {

template <typename V>
struct parsed {
    V value;
    parenlib::Sexp::Parse_pos::t pos;
};
using plain_parser = parenlib::Sexp::Parse_outcome::t<parenlib::Sexp::t> (*)(
    const parenlib::Bigstring::t&, const parenlib::Sexp::parse_options&);
using annotated_parser = parenlib::Sexp::Parse_outcome::t<parenlib::Sexp::Annotated::t> (*)(
    const parenlib::Bigstring::t&, const parenlib::Sexp::parse_options&);

Deferred::t<Read_result::t<parsed<parenlib::Sexp::t>>>
gen_read_sexp(const t& r, plain_parser parse, std::optional<parenlib::Sexp::Parse_pos::t> pos);
Deferred::t<Read_result::t<parsed<parenlib::Sexp::Annotated::t>>>
gen_read_sexp(const t& r, annotated_parser parse, std::optional<parenlib::Sexp::Parse_pos::t> pos);
Deferred::t<Read_result::t<parenlib::Sexp::t>> read_sexp(const t& r);

// Every S-expression of the file, plain or annotated; a failure to open, read or parse is
// the error "Reader.load_sexp(s) error".
Deferred::t<plinth::Or_error::t<std::vector<parenlib::Sexp::t>>> load_plain(const std::string& file,
                                                                            load_options o);
Deferred::t<plinth::Or_error::t<std::vector<parenlib::Sexp::Annotated::t>>>
load_annotated(const std::string& file, load_options o);
// Whether the exception is a failed conversion of an S-expression.
bool is_conversion_failure(const std::exception_ptr& e);
// f of the annotated value; a failed conversion locates the sub-expression in the file.
template <typename A>
plinth::Or_error::t<A> convert(const std::string& file, const conv<A>& f,
                               const parenlib::Sexp::Annotated::t& a);
// The conversion failure located at the line and column where `a` starts.
plinth::Error::t located_error(const std::string& file, const std::exception_ptr& e,
                               const parenlib::Sexp::Annotated::t& a);
// "Reader.load_sexp(s) error" with the file and the failure.
plinth::Error::t load_error(const std::string& file, const std::exception_ptr& e);
plinth::Error::t wrong_count(const std::string& file, int64_t count);
plinth::Error::t load_sexps_error(const std::string& file, std::vector<plinth::Error::t> errors);

// Loads plainly and applies `on_plain`; when it fails on a conversion, loads again annotated
// and applies `on_annotated`.
template <typename B, typename P, typename Q>
Deferred::t<plinth::Or_error::t<B>> gen_load(const std::string& file, load_options o, P on_plain,
                                             Q on_annotated) {
    using R = plinth::Or_error::t<B>;
    return Deferred::bind(
        load_plain(file, o),
        [file, o, on_plain = std::move(on_plain), on_annotated = std::move(on_annotated)](
            const plinth::Or_error::t<std::vector<parenlib::Sexp::t>>& plain) mutable {
            if (plain.is_error()) {
                return Deferred::return_(R(plinth::Result::Error(plain.error_value())));
            }
            try {
                return Deferred::return_(on_plain(plain.ok_value()));
            } catch (...) {
                if (!is_conversion_failure(std::current_exception())) {
                    throw;
                }
            }
            return Deferred::map(
                load_annotated(file, o),
                [on_annotated = std::move(on_annotated)](
                    const plinth::Or_error::t<std::vector<parenlib::Sexp::Annotated::t>>& a) {
                    if (a.is_error()) {
                        return R(plinth::Result::Error(a.error_value()));
                    }
                    return on_annotated(a.ok_value());
                });
        });
}

template <typename A>
plinth::Or_error::t<A> convert(const std::string& file, const conv<A>& f,
                               const parenlib::Sexp::Annotated::t& a) {
    try {
        auto x = parenlib::Sexp::Annotated::conv(f, a);
        if (auto* ok = std::get_if<parenlib::Sexp::Annotated::Result<A>>(&x)) {
            return plinth::Result::Ok(std::move(ok->value));
        }
        const auto& e = std::get<parenlib::Sexp::Annotated::Error>(x);
        return plinth::Result::Error(located_error(file, e.exc, e.sexp));
    } catch (const parenlib::Conv::Of_sexp_error&) {
        return plinth::Result::Error(load_error(file, std::current_exception()));
    }
}

}  // namespace Internal

template <typename A>
Deferred::t<plinth::Or_error::t<A>> load_sexp(const std::string& file, conv<A> f, load_options o) {
    using R = plinth::Or_error::t<A>;
    return Internal::gen_load<A>(
        file, o,
        [file, f](const std::vector<parenlib::Sexp::t>& l) -> R {
            if (l.size() != 1) {
                return plinth::Result::Error(
                    Internal::wrong_count(file, static_cast<int64_t>(l.size())));
            }
            return plinth::Result::Ok(f(l[0]));
        },
        [file, f](const std::vector<parenlib::Sexp::Annotated::t>& l) -> R {
            if (l.size() != 1) {
                return plinth::Result::Error(
                    Internal::wrong_count(file, static_cast<int64_t>(l.size())));
            }
            return Internal::convert(file, f, l[0]);
        });
}

template <typename A>
Deferred::t<plinth::Or_error::t<std::vector<A>>> load_sexps(const std::string& file, conv<A> f,
                                                            load_options o) {
    using R = plinth::Or_error::t<std::vector<A>>;
    return Internal::gen_load<std::vector<A>>(
        file, o,
        [f](const std::vector<parenlib::Sexp::t>& l) -> R {
            std::vector<A> out;
            out.reserve(l.size());
            for (const parenlib::Sexp::t& s : l) {
                out.push_back(f(s));
            }
            return plinth::Result::Ok(std::move(out));
        },
        [file, f](const std::vector<parenlib::Sexp::Annotated::t>& l) -> R {
            std::vector<plinth::Error::t> errors;
            for (const parenlib::Sexp::Annotated::t& a : l) {
                plinth::Or_error::t<A> x = Internal::convert(file, f, a);
                if (x.is_error()) {
                    errors.push_back(x.error_value());
                }
            }
            return plinth::Result::Error(Internal::load_sexps_error(file, std::move(errors)));
        });
}

template <typename A>
Deferred::t<A> load_sexp_exn(const std::string& file, conv<A> f, load_options o) {
    return Deferred::map(load_sexp<A>(file, std::move(f), o), [](const plinth::Or_error::t<A>& x) {
        return plinth::Or_error::ok_exn(x);
    });
}
template <typename A>
Deferred::t<std::vector<A>> load_sexps_exn(const std::string& file, conv<A> f, load_options o) {
    return Deferred::map(
        load_sexps<A>(file, std::move(f), o),
        [](const plinth::Or_error::t<std::vector<A>>& x) { return plinth::Or_error::ok_exn(x); });
}

}  // namespace nimbic::Reader
