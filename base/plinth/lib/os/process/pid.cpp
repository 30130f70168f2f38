/*
 * Makes pids from integers, text and S-expressions, letting through only values above zero. Text
 * goes through of_int, while t_of_sexp makes the test itself.
 */
#include "base/plinth/lib/os/process/pid.hpp"

#include <unistd.h>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/of_sexp_error.hpp"

namespace plinth {

namespace Pid {

t of_int(int64_t n) {
    if (n <= 0) {
        throw Pid_must_be_positive(n);
    }
    return n;
}
t of_string(const std::string& s) {
    return of_int(Int::of_string(s));
}
std::string to_string(t p) {
    return Int::to_string(p);
}
parenlib::Sexp::t sexp_of_t(t p) {
    return Int::sexp_of_t(p);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    int64_t n = Int::t_of_sexp(s);
    if (n <= 0) {
        // Not left to of_int, whose bare exception would lose the S-expression: reading 0 reports
        // both the number and the expression it came from.
        throw parenlib::Conv::Of_sexp_error(std::make_exception_ptr(Pid_must_be_positive(n)), s);
    }
    return n;
}

void detail::register_exceptions() {
    parenlib::Exn_magic::register1<Pid_must_be_positive>("pid.Pid_must_be_positive",
                                                         parenlib::Conv::sexp_of_int64);
}

}  // namespace Pid

Pid::t Plinth_unix::getpid() {
    return ::getpid();
}

}  // namespace plinth
