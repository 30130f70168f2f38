#pragma once

// Checking a value and reporting everything wrong with it at once. A check is a function from
// a value to a result; a result lists failures, each with a path of names (outermost first)
// and a message. The empty result means the value passed.

#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/mfloat.hpp"

namespace tolvar::Validate {

struct single_error {
    // Names are put in front one level at a time, each in constant time.
    std::deque<std::string> path;
    std::string error;
    bool operator==(const single_error&) const = default;
};
using t = std::vector<single_error>;
template <typename A>
using check = std::function<t(const A&)>;

// The rendered failures; prints as (validate.Failed (<failure> ...)).
class Failed : public parenlib::Exn_magic::exn<Failed, std::vector<std::string>> {
    using exn::exn;
};

inline const t pass{};
t fail(std::string message);
template <typename A>
t fail_fn(std::string message, const A&) {
    return fail(std::move(message));
}
inline t pass_bool(bool) {
    return pass;
}
inline t pass_unit() {
    return pass;
}
t of_list(std::vector<t> results);
t of_error_opt(const std::optional<std::string>& message);
t name(const std::string& n, t result);
t name_list(const std::string& n, std::vector<t> results);
// `a` when it holds a failure, else `b`.
t first_failure(t a, t b);

// "<path joined by '.'>: <message>" per failure.
std::vector<std::string> errors(const t& result);
plinth::Or_error::t<std::monostate> result(const t& r);
// Failed with `errors` unless the result is empty.
void maybe_raise(const t& r);

namespace detail {
t of_exception(const std::exception_ptr& e);
// `a`'s failures, then `b`'s.
t append(t a, t b);
void init();
}  // namespace detail

// The check's result; an exception it raises becomes the failure "Exception raised during
// validation: <exception>" with an empty path.
template <typename C, typename A>
t protect(C&& c, const A& v) {
    try {
        return c(v);
    } catch (...) {
        return detail::of_exception(std::current_exception());
    }
}
// Each check under `protect`, in list order.
template <typename A>
t all(const std::vector<check<A>>& checks, const A& v) {
    t out;
    for (const check<A>& c : checks) {
        t r = protect(c, v);
        out.insert(out.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
    }
    return out;
}

// What `of_passfail` checks return.
struct Pass {};
struct Fail {
    std::string message;
};
using passfail = std::variant<Pass, Fail>;

template <typename A, typename F>
check<A> of_passfail(F f) {
    return [f](const A& v) {
        return protect(
            [&](const A& x) {
                passfail o = f(x);
                const Fail* m = std::get_if<Fail>(&o);
                return m ? fail(m->message) : pass;
            },
            v);
    };
}
// Ok passes; Error(message) fails with the message.
template <typename A, typename F>
check<A> of_result(F f) {
    return [f](const A& v) {
        return protect(
            [&](const A& x) {
                auto r = f(x);
                return r.is_ok() ? pass : fail(r.error_value());
            },
            v);
    };
}
template <typename A, typename P>
check<A> booltest(P p, std::string message) {
    return [p, message](const A& v) {
        return protect([&](const A& x) { return p(x) ? pass : fail(message); }, v);
    };
}

// Parts of values: each part's check under `protect`, named as the operation says.
template <typename R, typename Fd, typename C>
t field(const R& record, const Fd& descriptor, C&& c) {
    return name(std::string(parenlib::Slotgen::Field::name(descriptor)),
                protect(c, parenlib::Slotgen::Field::get(descriptor, record)));
}
// Puts `field` in front of the accumulated results, so a fold over a record's fields yields
// them in reverse field order.
template <typename R, typename C>
auto field_folder(const R& record, C c) {
    return [&record, c](std::vector<t> acc, const auto& descriptor) {
        acc.insert(acc.begin(), field(record, descriptor, c));
        return acc;
    };
}
template <typename C1, typename C2, typename A, typename B>
t pair(C1&& c1, C2&& c2, const std::pair<A, B>& p) {
    t out = name("fst", protect(c1, p.first));
    return detail::append(std::move(out), name("snd", protect(c2, p.second)));
}
template <typename C1, typename C2, typename P>
t dirpair(C1&& check_buy, C2&& check_sell, const P& p) {
    t out = name("buy", protect(check_buy, p.buy()));
    return detail::append(std::move(out), name("sell", protect(check_sell, p.sell())));
}
template <typename C, typename P>
t dirpair_same(C&& c, const P& p) {
    return dirpair(c, c, p);
}
template <typename C_none, typename C_some, typename A>
t option(C_none&& check_none, C_some&& check_some, const std::optional<A>& o) {
    if (!o) {
        return name("none",
                    protect([&](std::monostate) { return check_none(); }, std::monostate{}));
    }
    return name("some", protect(check_some, *o));
}
// The element's check runs before its name is computed; a name function that raises gives
// an unnamed failure.
template <typename N, typename C, typename A>
t list(N&& name_of, C&& c, const std::vector<A>& xs) {
    std::vector<t> results;
    results.reserve(xs.size());
    for (const A& x : xs) {
        results.push_back(protect(
            [&](const A& y) {
                t r = protect(c, y);
                return name(name_of(y), std::move(r));
            },
            x));
    }
    return of_list(std::move(results));
}
// Elements named by their position, counted from 1.
template <typename C, typename A>
t list_indexed(C&& c, const std::vector<A>& xs) {
    std::vector<t> results;
    results.reserve(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        results.push_back(name(std::to_string(i + 1), protect(c, xs[i])));
    }
    return of_list(std::move(results));
}
template <typename N, typename C, typename K, typename D>
t alist(N&& name_of, C&& c, const std::vector<std::pair<K, D>>& bindings) {
    return list([&](const std::pair<K, D>& b) { return name_of(b.first); },
                [&](const std::pair<K, D>& b) { return c(b.second); }, bindings);
}
// Over the bindings in the map's key order; `to_alist` is the map's own.
template <typename N, typename C, typename M>
t map(N&& name_of, C&& c, const M& m) {
    return alist(name_of, c, to_alist(m));
}
// Over the bindings in the table's iteration order.
template <typename N, typename C, typename H>
t hashtbl(N&& name_of, C&& c, const H& table) {
    return alist(name_of, c, to_alist(table));
}

// Bounds: inclusive of a value, exclusive of a value, or none.
namespace Maybe_bound {
template <typename A>
struct Incl {
    A value;
};
template <typename A>
struct Excl {
    A value;
};
struct Unbounded {};
template <typename A>
using t = std::variant<Incl<A>, Excl<A>, Unbounded>;
}  // namespace Maybe_bound

namespace detail {
std::string bound_message(const char* relation, const parenlib::Sexp::t& value,
                          const parenlib::Sexp::t& bound);
}  // namespace detail

// Bound checks over a totally ordered type: D has `t` (with its comparison operators) and
// `sexp_of_t`. Messages "value <v> < bound <b>" and the like, both in machine form.
template <typename D>
struct Make {
    using value = typename D::t;
    using bound_t = Maybe_bound::t<value>;
    static t lbound(const bound_t& lower, const value& v) {
        if (const auto* b = std::get_if<Maybe_bound::Incl<value>>(&lower)) {
            return v >= b->value ? pass : failure("<", v, b->value);
        }
        if (const auto* b = std::get_if<Maybe_bound::Excl<value>>(&lower)) {
            return v > b->value ? pass : failure("<=", v, b->value);
        }
        return pass;
    }
    static t ubound(const bound_t& upper, const value& v) {
        if (const auto* b = std::get_if<Maybe_bound::Incl<value>>(&upper)) {
            return v <= b->value ? pass : failure(">", v, b->value);
        }
        if (const auto* b = std::get_if<Maybe_bound::Excl<value>>(&upper)) {
            return v < b->value ? pass : failure(">=", v, b->value);
        }
        return pass;
    }
    // The lower bound's failure first.
    static t bound(const bound_t& lower, const bound_t& upper, const value& v) {
        return of_list({protect([&](const value& x) { return lbound(lower, x); }, v),
                        protect([&](const value& x) { return ubound(upper, x); }, v)});
    }

private:
    static t failure(const char* relation, const value& v, const value& b) {
        return fail(detail::bound_message(relation, D::sexp_of_t(v), D::sexp_of_t(b)));
    }
};

// Sign checks from a type's zero and its bound checks B.
template <typename D, typename B>
struct Add_zero {
    using value = typename D::t;
    static t positive(const value& v) { return B::lbound(Maybe_bound::Excl<value>{D::zero}, v); }
    static t non_negative(const value& v) {
        return B::lbound(Maybe_bound::Incl<value>{D::zero}, v);
    }
    static t negative(const value& v) { return B::ubound(Maybe_bound::Excl<value>{D::zero}, v); }
    static t non_positive(const value& v) {
        return B::ubound(Maybe_bound::Incl<value>{D::zero}, v);
    }
};

template <typename D>
struct Make_zero : Make<D>, Add_zero<D, Make<D>> {};

namespace detail {
struct int_description {
    using t = int64_t;
    static constexpr t zero = 0;
    static parenlib::Sexp::t sexp_of_t(const t& x);
};
struct float_description {
    using t = double;
    static constexpr t zero = 0.0;
    static parenlib::Sexp::t sexp_of_t(const t& x);
};
struct time_description {
    using t = double;
    static parenlib::Sexp::t sexp_of_t(const t& x);
};
struct span_description {
    using t = double;
    static constexpr t zero = 0.0;
    static parenlib::Sexp::t sexp_of_t(const t& x);
};
struct ofday_description {
    using t = double;
    static parenlib::Sexp::t sexp_of_t(const t& x);
};
struct date_description {
    using t = plinth::Date::t;
    static parenlib::Sexp::t sexp_of_t(const t& x);
};
}  // namespace detail

using Int = Make_zero<detail::int_description>;

// Floats: a NaN or an infinity reports only "value is NaN" / "value is infinite", never a
// bound failure beside it.
struct Float_bounds {
    using value = double;
    using bound_t = Maybe_bound::t<double>;
    // NaN fails with "value is NaN", an infinity with "value is infinite".
    static t ordinary(double v);
    static t bound(const bound_t& lower, const bound_t& upper, double v);
    static t lbound(const bound_t& lower, double v) {
        return bound(lower, Maybe_bound::Unbounded{}, v);
    }
    static t ubound(const bound_t& upper, double v) {
        return bound(Maybe_bound::Unbounded{}, upper, v);
    }
};
struct Float : Float_bounds, Add_zero<detail::float_description, Float_bounds> {};

// Float's checks on the marked float's number, the bounds converted the same way.
struct Mfloat {
    using value = ::tolvar::Mfloat::t;
    using bound_t = Maybe_bound::t<value>;
    static t ordinary(value v) { return Float::ordinary(v.value); }
    static t bound(const bound_t& lower, const bound_t& upper, value v) {
        return Float::bound(to_float(lower), to_float(upper), v.value);
    }
    static t lbound(const bound_t& lower, value v) {
        return Float::lbound(to_float(lower), v.value);
    }
    static t ubound(const bound_t& upper, value v) {
        return Float::ubound(to_float(upper), v.value);
    }
    static t positive(value v) { return Float::positive(v.value); }
    static t non_negative(value v) { return Float::non_negative(v.value); }
    static t negative(value v) { return Float::negative(v.value); }
    static t non_positive(value v) { return Float::non_positive(v.value); }

private:
    static Float::bound_t to_float(const bound_t& b);
};

namespace Time {
using T = Make<detail::time_description>;
inline t lbound(const T::bound_t& lower, double v) {
    return T::lbound(lower, v);
}
inline t ubound(const T::bound_t& upper, double v) {
    return T::ubound(upper, v);
}
inline t bound(const T::bound_t& lower, const T::bound_t& upper, double v) {
    return T::bound(lower, upper, v);
}
using Span = Make_zero<detail::span_description>;
using Ofday = Make<detail::ofday_description>;
using Date = Make<detail::date_description>;
}  // namespace Time

}  // namespace tolvar::Validate
