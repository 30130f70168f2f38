#pragma once

// A function run in a forked child with a time-out: the child sends its result back over a
// pipe as an S-expression, and a child that has not answered in time is killed. This bounds
// computations that cannot be interrupted inside the process.

#include <functional>

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Timed_function {

// No whole answer within the time-out; the child has been killed and reaped.
class Timeout : public parenlib::Exception {};

namespace detail {
// Forks a child that sends (Ok RESULT) or (Error EXN), the machine form of `child_side ()`, and
// ends with `_exit`, never through the parent's exit functions. Answers RESULT. Failures:
// Timeout when the whole text has not arrived within `timeout`; Failure "Timed forked-out
// process exited with status S" when the child did not exit with 0; Failure "Timed forked-out
// function died with exception E" for (Error E); the S-expression library's errors for a
// text that is not a forked computation.
parenlib::Sexp::t run_in_child(plinth::Span::t timeout,
                               const std::function<parenlib::Sexp::t()>& child_side);
void register_exceptions();
}  // namespace detail

// `f(arg)` computed in a child; `sexp_of_result` writes the result there, `result_of_sexp`
// reads it back here.
template <typename F, typename W, typename R, typename A>
auto run(plinth::Span::t timeout, F f, W sexp_of_result, R result_of_sexp, const A& arg)
    -> decltype(f(arg)) {
    return result_of_sexp(
        detail::run_in_child(timeout, [&] { return parenlib::Sexp::t(sexp_of_result(f(arg))); }));
}

}  // namespace plinth_extended::Timed_function
