/*
 * Builds, combines and renders validation results, where an empty list of failures means success.
 * A failure starts with an empty path in fail, collects names through name as it passes outwards,
 * and becomes text in errors, which both result and maybe_raise rely on. The rest supplies what
 * the header's templates need: appending, turning exceptions into failures, wording bound messages
 * and the special handling of floats.
 */
#include "domain/market/validate.hpp"

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace tolvar::Validate {

t fail(std::string message) {
    return {single_error{{}, std::move(message)}};
}

// Flattens in order; passing results vanish, and an empty input list gives a passing result.
t of_list(std::vector<t> results) {
    t out;
    for (t& r : results) {
        out = detail::append(std::move(out), std::move(r));
    }
    return out;
}

t of_error_opt(const std::optional<std::string>& message) {
    return message ? fail(*message) : pass;
}

// Each call puts its name in front, so the innermost name must be applied first: b, then a, gives
// a.b. A passing result has no failures to name and stays passing.
t name(const std::string& n, t result) {
    for (single_error& e : result) {
        e.path.push_front(n);
    }
    return result;
}

t name_list(const std::string& n, std::vector<t> results) {
    return name(n, of_list(std::move(results)));
}

t first_failure(t a, t b) {
    return a.empty() ? b : a;
}

std::vector<std::string> errors(const t& result) {
    std::vector<std::string> out;
    out.reserve(result.size());
    for (const single_error& e : result) {
        // The path is a deque, so its names are copied into a vector for the join.
        const std::vector<std::string> names(e.path.begin(), e.path.end());
        out.push_back(plinth::String::concat(names, {.sep = "."}) + ": " + e.error);
    }
    return out;
}

plinth::Or_error::t<std::monostate> result(const t& r) {
    const std::vector<std::string> texts = errors(r);
    // Success has to leave here, because the code below always returns an error, even with no
    // parts.
    if (texts.empty()) {
        return plinth::Result::Ok(std::monostate{});
    }
    std::vector<plinth::Error::t> parts;
    parts.reserve(texts.size());
    for (const std::string& text : texts) {
        parts.push_back(plinth::Error::of_string(text));
    }
    return plinth::Result::Error(plinth::Error::of_list(std::move(parts)));
}

void maybe_raise(const t& r) {
    std::vector<std::string> texts = errors(r);
    if (!texts.empty()) {
        throw Failed(std::move(texts));
    }
}

t detail::append(t a, t b) {
    // Handing over b whole lets of_list, which starts from an empty result, take its first
    // non-empty part without moving single failures.
    if (a.empty()) {
        return b;
    }
    a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
    return a;
}

t detail::of_exception(const std::exception_ptr& e) {
    return fail("Exception raised during validation: " + plinth::Exn::to_string(e));
}

void detail::init() {
    parenlib::Exn_magic::register1<Failed>(
        "validate.Failed", [](const std::vector<std::string>& xs) {
            return parenlib::Conv::sexp_of_list(parenlib::Conv::sexp_of_string, xs);
        });
}

// The relation is the one that was found to hold, as in "value 0 < bound 1" for an inclusive lower
// bound of 1.
std::string detail::bound_message(const char* relation, const parenlib::Sexp::t& value,
                                  const parenlib::Sexp::t& bound) {
    return parenlib::format("value %s %s bound %s", parenlib::Sexp::to_string_mach(value), relation,
                            parenlib::Sexp::to_string_mach(bound));
}

// Only for messages, so a value past the native int prints too.
parenlib::Sexp::t detail::int_description::sexp_of_t(const t& x) {
    return parenlib::Conv::sexp_of_int64(x);
}
parenlib::Sexp::t detail::float_description::sexp_of_t(const t& x) {
    return plinth::Float::sexp_of_t(x);
}
// Times, spans and times of day are plain doubles too; only the description type decides how a
// message prints them.
parenlib::Sexp::t detail::time_description::sexp_of_t(const t& x) {
    return plinth::Time::sexp_of_t(x);
}
parenlib::Sexp::t detail::span_description::sexp_of_t(const t& x) {
    return plinth::Span::sexp_of_t(x);
}
parenlib::Sexp::t detail::ofday_description::sexp_of_t(const t& x) {
    return plinth::Ofday::sexp_of_t(x);
}
parenlib::Sexp::t detail::date_description::sexp_of_t(const t& x) {
    return plinth::Date::sexp_of_t(x);
}

t Float_bounds::ordinary(double v) {
    if (std::isnan(v)) {
        return fail("value is NaN");
    }
    if (std::isinf(v)) {
        return fail("value is infinite");
    }
    return pass;
}

// Both arguments are evaluated first, so the bounds are compared even for NaN, but that outcome is
// dropped when ordinary fails. For a finite value ordinary is empty and the bound result is
// returned, with up to two failures.
t Float_bounds::bound(const bound_t& lower, const bound_t& upper, double v) {
    return first_failure(ordinary(v), Make<detail::float_description>::bound(lower, upper, v));
}

// Keeps the kind of bound and unwraps only its number, so an exclusive 1.0 still rejects 1.0 after
// conversion.
Float::bound_t Mfloat::to_float(const bound_t& b) {
    if (const auto* x = std::get_if<Maybe_bound::Incl<value>>(&b)) {
        return Maybe_bound::Incl<double>{x->value.value};
    }
    if (const auto* x = std::get_if<Maybe_bound::Excl<value>>(&b)) {
        return Maybe_bound::Excl<double>{x->value.value};
    }
    return Maybe_bound::Unbounded{};
}

}  // namespace tolvar::Validate
