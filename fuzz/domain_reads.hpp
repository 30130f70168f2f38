#pragma once
// What the targets of the domain library's readers share: a value read from its S-expression
// text or its binary form prints to an S-expression and writes to bytes that both read back to
// a value printing the same; and the files the file readers are pointed at.
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <ranges>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/date_arith.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/common.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

namespace fuzz::Domain_reads {

// The refusals a reader documents, each a pattern of a refusal's text (`refusal_text`): the
// text starts with the pattern's first piece and holds the others, in order, where the pattern
// has a `*` (the messages of the domain library carry the text they refuse).
using refusals = std::span<const std::string_view>;

// The text that names a refusal: an exception of a name and a message as "Name: message",
// another as its machine S-expression; a conversion error by the exception it holds.
inline std::string refusal_text(std::exception_ptr e) {
    for (;;) {
        try {
            std::rethrow_exception(e);
        } catch (const parenlib::Conv::Of_sexp_error& x) {
            e = x.inner();
            continue;
        } catch (...) {
        }
        const parenlib::Sexp::t s = parenlib::Conv::sexp_of_exn(e);
        if (s.is_list() && s.items().size() == 2 && s.items()[0].is_atom() &&
            s.items()[1].is_atom()) {
            return s.items()[0].text() + ": " + s.items()[1].text();
        }
        return parenlib::Sexp::to_string_mach(s);
    }
}

// Whether `text` fits `pattern` (see `refusals`).
inline bool fits(std::string_view text, std::string_view pattern) {
    const size_t star = pattern.find('*');
    if (!text.starts_with(pattern.substr(0, star))) {
        return false;
    }
    size_t at = star == std::string_view::npos ? text.size() : star;
    for (size_t from = star; from != std::string_view::npos;) {
        const size_t next = pattern.find('*', from + 1);
        const std::string_view piece = pattern.substr(from + 1, next - from - 1);
        at = text.find(piece, at);
        if (at == std::string_view::npos) {
            return false;
        }
        at += piece.size();
        from = next;
    }
    return true;
}

// Whether `e` is one of the refusals `documented` lists.
inline bool is_documented(const std::exception_ptr& e, refusals documented) {
    const std::string text = refusal_text(e);
    return std::ranges::any_of(documented,
                               [&](std::string_view pattern) { return fits(text, pattern); });
}

// Every read error code: the domain forms are made of many named types, and where a refusal
// points is what the targets check.
inline bool any_code(const wirepack::Common::Read_error_code::t&) {
    return true;
}

// Whether what a checked reader wrapped is a short buffer or one of the reader's documented
// refusals: the checked reader wraps every exception met while reading other than a read error.
inline auto wrapped_refusal(refusals documented) {
    return [documented](const std::exception_ptr& e) {
        return Binary_reads::is_buffer_short(e) || is_documented(e, documented);
    };
}

template <typename T, typename Sexp_of>
std::string printed(const T& v, Sexp_of sexp_of) {
    return parenlib::Sexp::to_string_mach(sexp_of(v));
}

// `text` with what the time library's printers round written one way: a time less than half a
// microsecond before midnight prints as that day's "24:00:00.000000" and reads back as the
// next day's "00:00:00.000000", the same instant at the printed precision; a span at the edge
// of the normal floats (about 2.2e-308 s) prints to six digits that read back as a subnormal
// span, which prints as "0s". Such texts are taken in the second form.
inline std::string at_printed_precision(const std::string& text) {
    static const std::regex edge_span(R"(-?[0-9](\.[0-9]+)?e-3[0-9][0-9](ns|us|ms|s|m|h|d)\b)");
    static const std::regex end_of_day(R"(([0-9]{4}-[0-9]{2}-[0-9]{2}) 24:00:00\.000000)");
    std::string out = std::regex_replace(text, edge_span, "0s");
    std::string result;
    auto from = out.cbegin();
    for (std::sregex_iterator m(out.cbegin(), out.cend(), end_of_day), end; m != end; ++m) {
        result.append(from, (*m)[0].first);
        const auto next = plinth::Date::add_days(plinth::Date::of_string((*m)[1].str()), 1);
        result += plinth::Date::to_string(next) + " 00:00:00.000000";
        from = (*m)[0].second;
    }
    result.append(from, out.cend());
    return result;
}

// Whether two printed texts differ only in times far from the epoch (2^31 s or more: before 1902
// or after 2037) by a microsecond and two float steps, on the same day: there a float's step is
// half a microsecond or more, and the time reader lands within a step of its text, so a stamp
// read back may print a step or so off.
inline bool differ_only_in_far_times(const std::string& a, const std::string& b) {
    static const std::regex stamp(
        R"(([0-9]{4})-[0-9]{2}-[0-9]{2} ([0-9]{2}):([0-9]{2}):([0-9]{2}\.[0-9]{6}))");
    auto seconds = [](const std::smatch& m) {
        return std::stod(m[2]) * 3600 + std::stod(m[3]) * 60 + std::stod(m[4]);
    };
    auto close = [&](const std::smatch& x, const std::smatch& y) {
        const int year = std::stoi(x[1]);
        // The step of a float as far from the epoch as the year's end.
        const double far = (std::abs(year - 1970) + 1) * 31622400.0;
        const double step = std::nextafter(far, far * 2) - far;
        return x.str(0).substr(0, 10) == y.str(0).substr(0, 10) && (year < 1902 || year > 2037) &&
               std::fabs(seconds(x) - seconds(y)) <= 1e-6 + 2 * step;
    };
    const std::sregex_iterator end;
    std::sregex_iterator x(a.cbegin(), a.cend(), stamp);
    std::sregex_iterator y(b.cbegin(), b.cend(), stamp);
    auto from_a = a.cbegin();
    auto from_b = b.cbegin();
    for (; x != end && y != end; ++x, ++y) {
        if (!std::equal(from_a, (*x)[0].first, from_b, (*y)[0].first) ||
            ((*x).str(0) != (*y).str(0) && !close(*x, *y))) {
            return false;
        }
        from_a = (*x)[0].second;
        from_b = (*y)[0].second;
    }
    return x == end && y == end && std::equal(from_a, a.cend(), from_b, b.cend());
}

// Ends the run when a value and its copy read back print differently (beyond the printers'
// rounding and the time reader's step), showing both.
inline void require_same_print(const std::string& once, const std::string& again,
                               std::string_view what) {
    if (once != again &&
        !differ_only_in_far_times(at_printed_precision(once), at_printed_precision(again))) {
        fail(std::string(what) + ":\n  " + once + "\n  " + again);
    }
}

// `v`'s S-expression reads back to a value that prints the same.
template <typename T, typename Sexp_of, typename Of_sexp>
void sexp_reads_back(const T& v, Sexp_of sexp_of, Of_sexp of_sexp) {
    const T again = of_sexp(sexp_of(v));
    require_same_print(printed(v, sexp_of), printed(again, sexp_of),
                       "a value's S-expression reads back equal");
}

// What `read` returns, or nothing when it raises one of the refusals `documented` lists; any
// other exception ends the run.
template <typename Read>
auto refusing(refusals documented, Read read) -> std::invoke_result_t<Read&> {
    try {
        return read();
    } catch (...) {
        if (!is_documented(std::current_exception(), documented)) {
            fail("a refusal is documented");
        }
    }
    return std::nullopt;
}

// The value of `input` past its first byte, read as S-expression text when that byte is even,
// else from its binary form through `Io`; an accepted value reads back equal through both
// forms, except that the S-expression reader may refuse, with one of its `documented`
// refusals, what the binary reader took unchecked (identifier texts, configurations the binary
// form does not validate), and may normalise it (a selection read from text is simplified): a
// value read from bytes settles after one reading of its S-expression. Nothing when the reader
// refuses the input with a conversion error of the text or one of its `documented` refusals.
template <typename Io, typename Sexp_of, typename Of_sexp>
auto both_forms(std::string_view input, Sexp_of sexp_of, Of_sexp of_sexp, refusals documented)
    -> std::optional<std::decay_t<std::invoke_result_t<Of_sexp&, const parenlib::Sexp::t&>>> {
    using T = std::decay_t<std::invoke_result_t<Of_sexp&, const parenlib::Sexp::t&>>;
    if (input.empty()) {
        return std::nullopt;
    }
    const std::string_view rest = input.substr(1);
    const bool text = (static_cast<unsigned char>(input[0]) & 1) == 0;
    const std::optional<T> v = refusing(documented, [&]() -> std::optional<T> {
        if (text) {
            return Binary_reads::of_text(rest, of_sexp);
        }
        return Binary_reads::read(parenlib::Bigstring::of_string(rest), Io::bin_read_t, any_code,
                                  wrapped_refusal(documented));
    });
    if (v) {
        if (text) {
            sexp_reads_back(*v, sexp_of, of_sexp);
        } else {
            try {
                sexp_reads_back(of_sexp(sexp_of(*v)), sexp_of, of_sexp);
            } catch (...) {
                if (!is_documented(std::current_exception(), documented)) {
                    fail("a value read from bytes prints to a form its reader reads or refuses "
                         "as documented");
                }
            }
        }
        const T again = Binary_reads::reads_back(*v, Io::bin_writer_t, Io::bin_read_t);
        require_same_print(printed(*v, sexp_of), printed(again, sexp_of),
                           "a written value reads back equal");
    }
    return v;
}

// `of_string` either refuses `text` with one of its `documented` refusals or reads a value whose
// `to_string` reads back to a value with the same text.
template <typename Of_string, typename To_string>
void text_reads_back(std::string_view text, Of_string of_string, To_string to_string,
                     refusals documented) {
    auto v = refusing(documented, [&] { return std::optional(of_string(text)); });
    if (v) {
        const std::string once = to_string(*v);
        require(to_string(of_string(once)) == once, "a value's text reads back equal");
    }
}

// The path of a file under the run's fixture folder holding `text`.
inline std::string file_of(std::string_view name, std::string_view text) {
    Procfs_reads::fresh_root();
    Procfs_reads::put(name, text);
    return (Procfs_reads::root() / name).string();
}

}  // namespace fuzz::Domain_reads
