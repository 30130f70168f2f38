#pragma once

// Trackers that turn a stream of observations into alerts without flooding: each remembers
// whether the watched condition is GOOD or BAD and calls one of the caller's callbacks only
// when its policy says the observation deserves a message. `check` returns that callback's
// result. The state is updated before the callback runs; at most one callback per check.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Error_check {

namespace detail {
inline parenlib::Sexp::t state_atom(bool good) {
    return parenlib::Sexp::atom(good ? "GOOD" : "BAD");
}

// The record of Toggle and Repeat, which differ only in `check`; the policy keeps their types
// apart.
template <typename A, typename R, typename Policy>
struct flagged {
    std::function<bool(const A&)> test;
    std::function<R(const A&)> on_fail;
    std::function<R(const A&)> on_recover;
    bool good = true;
};
template <typename A, typename R, typename Policy>
flagged<A, R, Policy> create_flagged(std::function<bool(const A&)> test,
                                     std::function<R(const A&)> on_fail,
                                     std::function<R(const A&)> on_recover) {
    return {std::move(test), std::move(on_fail), std::move(on_recover), true};
}
struct toggle_policy {};
struct repeat_policy {};
}  // namespace detail

template <typename A, typename R, typename Policy>
bool state(const detail::flagged<A, R, Policy>& x) {
    return x.good;
}
template <typename A, typename R, typename Policy>
parenlib::Sexp::t sexp_of_t(const detail::flagged<A, R, Policy>& x) {
    return detail::state_atom(x.good);
}

// One failure callback when the state turns BAD, one recovery callback when it turns GOOD.
namespace Toggle {
template <typename A, typename R>
using t = detail::flagged<A, R, detail::toggle_policy>;
template <typename A, typename R>
t<A, R> create(std::function<bool(const A&)> test, std::function<R(const A&)> on_fail,
               std::function<R(const A&)> on_recover) {
    return detail::create_flagged<A, R, detail::toggle_policy>(std::move(test), std::move(on_fail),
                                                               std::move(on_recover));
}
template <typename A, typename R>
std::optional<R> check(t<A, R>& x, const A& obs) {
    const bool ok = x.test(obs);
    if (ok == x.good) {
        return std::nullopt;
    }
    x.good = ok;
    return ok ? x.on_recover(obs) : x.on_fail(obs);
}
using Error_check::sexp_of_t;
using Error_check::state;
}  // namespace Toggle

// A failure callback for each of the first n consecutive failures, the limit callback for
// failure n + 1, then silence; a negative n never calls back.
namespace Counter {
template <typename A, typename R>
struct t {
    std::function<bool(const A&)> test;
    std::function<R(const A&)> on_fail;
    std::function<R(const A&)> on_limit;
    std::function<R(const A&)> on_recover;
    int64_t limit = 0;
    int64_t count = 0;
};
template <typename A, typename R>
t<A, R> create(std::function<bool(const A&)> test, std::function<R(const A&)> on_fail,
               std::function<R(const A&)> on_limit, std::function<R(const A&)> on_recover,
               int64_t limit) {
    return t<A, R>{
        std::move(test), std::move(on_fail), std::move(on_limit), std::move(on_recover), limit, 0};
}
template <typename A, typename R>
std::optional<R> check(t<A, R>& x, const A& obs) {
    if (x.test(obs)) {
        if (x.count == 0) {
            return std::nullopt;
        }
        x.count = 0;
        return x.on_recover(obs);
    }
    if (x.count == x.limit) {
        ++x.count;
        return x.on_limit(obs);
    }
    if (x.count < x.limit) {
        ++x.count;
        return x.on_fail(obs);
    }
    return std::nullopt;
}
template <typename A, typename R>
bool state(const t<A, R>& x) {
    return x.count == 0;
}
template <typename A, typename R>
parenlib::Sexp::t sexp_of_t(const t<A, R>& x) {
    return detail::state_atom(state(x));
}
}  // namespace Counter

// A failure callback when the state turns BAD, repeated while it stays BAD once the time
// since the last one is strictly greater than the interval (measured without sign).
namespace Timed {
template <typename A, typename R>
struct t {
    std::function<bool(const A&)> test;
    std::function<R(const A&)> on_fail;
    std::function<R(const A&)> on_recover;
    plinth::Span::t interval = 0.0;
    std::optional<plinth::Time::t> last_alert;
};
template <typename A, typename R>
t<A, R> create(std::function<bool(const A&)> test, std::function<R(const A&)> on_fail,
               std::function<R(const A&)> on_recover, plinth::Span::t interval) {
    return t<A, R>{std::move(test), std::move(on_fail), std::move(on_recover), interval,
                   std::nullopt};
}
template <typename A, typename R>
std::optional<R> check(t<A, R>& x, const A& obs, plinth::Time::t now) {
    if (x.test(obs)) {
        if (!x.last_alert) {
            return std::nullopt;
        }
        x.last_alert.reset();
        return x.on_recover(obs);
    }
    if (x.last_alert && !(plinth::Time::abs_diff(now, *x.last_alert) > x.interval)) {
        return std::nullopt;
    }
    x.last_alert = now;
    return x.on_fail(obs);
}
template <typename A, typename R>
bool state(const t<A, R>& x) {
    return !x.last_alert;
}
template <typename A, typename R>
parenlib::Sexp::t sexp_of_t(const t<A, R>& x) {
    return detail::state_atom(state(x));
}
}  // namespace Timed

// A failure callback each time the observation is worse than the last level reported; the
// level moves by the caller's rule and goes back to the initial level on recovery.
namespace Step {
template <typename A, typename R, typename L>
struct t {
    L initial;
    L level;
    bool bad = false;
    std::function<L(const A&, const L&)> next_level;
    std::function<bool(const A&, const L&)> test;
    std::function<R(const A&)> on_fail;
    std::function<R(const A&)> on_recover;
};
template <typename A, typename R, typename L>
t<A, R, L> create(L initial, std::function<L(const A&, const L&)> next_level,
                  std::function<bool(const A&, const L&)> test, std::function<R(const A&)> on_fail,
                  std::function<R(const A&)> on_recover) {
    L level = initial;
    return t<A, R, L>{std::move(initial),    std::move(level), false,
                      std::move(next_level), std::move(test),  std::move(on_fail),
                      std::move(on_recover)};
}
template <typename A, typename R, typename L>
std::optional<R> check(t<A, R, L>& x, const A& obs) {
    if (x.test(obs, x.initial)) {
        if (!x.bad) {
            return std::nullopt;
        }
        x.level = x.initial;
        x.bad = false;
        return x.on_recover(obs);
    }
    if (x.test(obs, x.level)) {
        return std::nullopt;
    }
    L next = x.next_level(obs, x.level);
    x.bad = true;
    x.level = std::move(next);
    return x.on_fail(obs);
}
template <typename A, typename R, typename L>
bool state(const t<A, R, L>& x) {
    return !x.bad;
}
template <typename A, typename R, typename L>
parenlib::Sexp::t sexp_of_t(const t<A, R, L>& x) {
    return detail::state_atom(state(x));
}
}  // namespace Step

// A failure callback for every failing observation, one recovery callback.
namespace Repeat {
template <typename A, typename R>
using t = detail::flagged<A, R, detail::repeat_policy>;
template <typename A, typename R>
t<A, R> create(std::function<bool(const A&)> test, std::function<R(const A&)> on_fail,
               std::function<R(const A&)> on_recover) {
    return detail::create_flagged<A, R, detail::repeat_policy>(std::move(test), std::move(on_fail),
                                                               std::move(on_recover));
}
template <typename A, typename R>
std::optional<R> check(t<A, R>& x, const A& obs) {
    if (x.test(obs)) {
        if (x.good) {
            return std::nullopt;
        }
        x.good = true;
        return x.on_recover(obs);
    }
    x.good = false;
    return x.on_fail(obs);
}
using Error_check::sexp_of_t;
using Error_check::state;
}  // namespace Repeat

}  // namespace tolvar::Error_check
