#pragma once

// How a child process ended: the raw status a wait reports, and three success-or-reason views
// of it of increasing breadth (normal exit; or a signal; or also a stop). The reasons of a
// narrower view are reasons of every wider one, with the same tags and S-expression forms.

#include <cstdint>
#include <variant>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/sexp/conv/exn_magic.hpp"

namespace plinth::Plinth_unix {

// The raw status; signals in the portable numbering of `Signal.t`.
struct WEXITED_ {
    int64_t code;
    bool operator==(const WEXITED_&) const = default;
};
struct WSIGNALED_ {
    int64_t signal;
    bool operator==(const WSIGNALED_&) const = default;
};
struct WSTOPPED_ {
    int64_t signal;
    bool operator==(const WSTOPPED_&) const = default;
};
using process_status = std::variant<WEXITED_, WSIGNALED_, WSTOPPED_>;
parenlib::Sexp::t sexp_of_process_status(const process_status& s);
// Also reads the tags with a lower-case first letter.
process_status process_status_of_sexp(const parenlib::Sexp::t& s);

// The reasons. `Signal_` is the tag `Signal`, apart from the module of that name.
struct Exit_non_zero {
    int64_t code;
    bool operator==(const Exit_non_zero&) const = default;
};
struct Signal_ {
    Signal::t signal;
    bool operator==(const Signal_&) const = default;
};
struct Stop {
    Signal::t signal;
    bool operator==(const Stop&) const = default;
};

namespace Exit {
using error = Exit_non_zero;
using t = Result::t<std::monostate, error>;
class Exit_code_must_be_nonnegative
    : public parenlib::Exn_magic::exn<Exit_code_must_be_nonnegative, int64_t> {
    using exn::exn;
};
// "exited normally", "exited with code N".
std::string to_string_hum(const t& s);
int64_t code(const t& s);
// Exit_code_must_be_nonnegative below 0; no upper bound.
t of_code(int64_t code);
parenlib::Sexp::t sexp_of_error(const error& e);
error error_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Exit

namespace Exit_or_signal {
using error = std::variant<Exit_non_zero, Signal_>;
using t = Result::t<std::monostate, error>;
class Of_unix_got_invalid_status
    : public parenlib::Exn_magic::exn<Of_unix_got_invalid_status, process_status> {
    using exn::exn;
};
// Of_unix_got_invalid_status for a stop.
t of_unix(const process_status& s);
// Adds "died after receiving sigkill (signal number 9)".
std::string to_string_hum(const t& s);
parenlib::Sexp::t sexp_of_error(const error& e);
error error_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Exit_or_signal

namespace Exit_or_signal_or_stop {
using error = std::variant<Exit_non_zero, Signal_, Stop>;
using t = Result::t<std::monostate, error>;
t of_unix(const process_status& s);
// Adds "stopped by sigstop (signal number 19)".
std::string to_string_hum(const t& s);
parenlib::Sexp::t sexp_of_error(const error& e);
error error_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s);
// The same status seen as the narrower view; nothing for a stop.
std::optional<Exit_or_signal::t> without_stop(const t& s);
}  // namespace Exit_or_signal_or_stop

namespace detail {
void register_exit_status_exceptions();
}  // namespace detail

}  // namespace plinth::Plinth_unix
