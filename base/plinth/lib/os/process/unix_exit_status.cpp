/*
 * Models how a process ended in three views of growing breadth: exits alone, exits and signals,
 * and these plus stops. Each view is a result that is Ok for exit code 0 and otherwise holds a
 * reason. The s-expression code is shared: the narrower views widen their reasons to the broadest
 * type for writing, and read through one function that takes the breadth as a number. The
 * human-readable texts go the other way, each view handling the case it adds and passing the rest
 * to the next narrower one. The raw process_status has its own conversions and is the input of the
 * of_unix functions.
 */
#include "base/plinth/lib/os/process/unix_exit_status.hpp"

#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Plinth_unix {

namespace {

namespace CE = parenlib::Conv_error;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using Sexp = parenlib::Sexp::t;

constexpr std::string_view exit_loc = "plinth_unix.Exit.error";
constexpr std::string_view signal_loc = "plinth_unix.Exit_or_signal.error";
constexpr std::string_view stop_loc = "plinth_unix.Exit_or_signal_or_stop.error";
constexpr std::string_view status_loc = "plinth_unix.process_status";

// The payload of `s` when it is the reason tagged `name`, nothing when it is another tag; the
// errors name `loc`, the reader that owns the tag.
std::optional<Sexp> tagged_payload(std::string_view loc, std::string_view name, const Sexp& s) {
    // A bare atom with the right name lacks its payload and is an error, while any other atom
    // gives nothing, so the caller can try its next tag.
    if (s.is_atom()) {
        if (s.text() == name) {
            CE::ptag_takes_args(loc, s);
        }
        return std::nullopt;
    }
    const auto& items = s.items();
    // Malformed lists raise here at once instead of counting as another tag. As read_reason tries
    // the exit tag first, such errors carry the exit reader's location even when a wider view is
    // being read.
    if (items.empty()) {
        CE::empty_list_invalid_poly_var(loc, s);
    }
    if (!items[0].is_atom()) {
        CE::nested_list_invalid_poly_var(loc, s);
    }
    if (items[0].text() != name) {
        return std::nullopt;
    }
    // The tag has matched by now, so a wrong count is final: (Signal) and (Signal a b) both raise,
    // and no other tag is tried.
    if (items.size() != 2) {
        CE::ptag_incorrect_n_args(loc, name, s);
    }
    return items[1];
}

// The reason of the view of the given breadth (1: exits, 2: also signals, 3: also stops), the
// narrower tags tried first; nothing when no tag matches.
std::optional<Exit_or_signal_or_stop::error> read_reason(const Sexp& s, int breadth) {
    if (auto p = tagged_payload(exit_loc, "Exit_non_zero", s)) {
        return Exit_non_zero{parenlib::Conv::int_of_sexp(*p)};
    }
    // At breadth 1 a Signal reason falls through to the empty result, which reason_of_sexp turns
    // into an error.
    if (breadth >= 2) {
        if (auto p = tagged_payload(signal_loc, "Signal", s)) {
            return Signal_{Signal::t_of_sexp(*p)};
        }
    }
    if (breadth >= 3) {
        if (auto p = tagged_payload(stop_loc, "Stop", s)) {
            return Stop{Signal::t_of_sexp(*p)};
        }
    }
    return std::nullopt;
}

Exit_or_signal_or_stop::error reason_of_sexp(const Sexp& s, int breadth, std::string_view loc) {
    std::optional<Exit_or_signal_or_stop::error> r = read_reason(s, breadth);
    if (!r) {
        // The location passed in is that of the view being read, so the message names the reader
        // the caller used, not the narrower ones tried along the way.
        CE::no_matching_variant_found(std::string(loc) + "_of_sexp", s);
    }
    return *r;
}

Sexp sexp_of_reason(const Exit_or_signal_or_stop::error& e) {
    struct {
        Sexp operator()(const Exit_non_zero& x) const {
            return list({atom("Exit_non_zero"), parenlib::Conv::sexp_of_int(x.code)});
        }
        Sexp operator()(const Signal_& x) const {
            return list({atom("Signal"), Signal::sexp_of_t(x.signal)});
        }
        Sexp operator()(const Stop& x) const {
            return list({atom("Stop"), Signal::sexp_of_t(x.signal)});
        }
    } v;
    return std::visit(v, e);
}

// A reason of a narrower view seen as one of a wider view.
template <typename Wide, typename Narrow>
Wide widen(const Narrow& e) {
    // The return type forces a conversion to Wide, so this compiles only if Wide can hold each of
    // the alternatives of Narrow.
    return std::visit([](const auto& x) -> Wide { return x; }, e);
}

template <typename T, typename F>
Sexp sexp_of_status(F&& sexp_of_error, const T& s) {
    // The Ok side has no data, so it is written as a unit.
    return Result::sexp_of_t([](std::monostate) { return parenlib::Conv::sexp_of_unit(); },
                             sexp_of_error, s);
}

template <typename T, typename F>
T status_of_sexp(F&& error_of_sexp, const Sexp& s) {
    return Result::t_of_sexp<std::monostate, typename T::error_type>(
        [](const Sexp& u) {
            // Called for its check alone: it raises unless the Ok payload is a unit, and the value
            // is then replaced by a monostate.
            parenlib::Conv::unit_of_sexp(u);
            return std::monostate{};
        },
        error_of_sexp, s);
}

// `fmt` must hold a %s for the name and then a %d for the number, in that order. The number is the
// system's own, not the runtime number that a process_status carries.
std::string signal_text(const char* fmt, Signal::t s) {
    return parenlib::format(fmt, Signal::to_string(s), int64_t{Signal::to_system_int(s)});
}

}  // namespace

namespace {
// The order must follow the alternatives of process_status, because sexp_of_process_status picks
// the name by the variant's index. The table of makers in process_status_of_sexp depends on the
// same order.
constexpr const char* status_names[] = {"WEXITED", "WSIGNALED", "WSTOPPED"};

int64_t status_payload(const process_status& s) {
    struct {
        int64_t operator()(const WEXITED_& x) const { return x.code; }
        int64_t operator()(const WSIGNALED_& x) const { return x.signal; }
        int64_t operator()(const WSTOPPED_& x) const { return x.signal; }
    } v;
    return std::visit(v, s);
}
}  // namespace

Sexp sexp_of_process_status(const process_status& s) {
    return list({atom(status_names[s.index()]), parenlib::Conv::sexp_of_int(status_payload(s))});
}

process_status process_status_of_sexp(const Sexp& s) {
    // Each constructor takes a number, so an atom is always an error; the loop only decides
    // whether the message says that arguments are missing or that the tag is unknown.
    if (s.is_atom()) {
        for (const char* name : status_names) {
            if (detail::names_constructor(s.text(), name)) {
                CE::stag_takes_args(status_loc, s);
            }
        }
        CE::unexpected_stag(status_loc, s);
    }
    const std::string& tag = detail::sum_tag(status_loc, s);
    for (size_t i = 0; i < std::size(status_names); ++i) {
        if (!detail::names_constructor(tag, status_names[i])) {
            continue;
        }
        if (s.items().size() != 2) {
            CE::stag_incorrect_n_args(status_loc, tag, s);
        }
        const int64_t n = parenlib::Conv::int_of_sexp(s.items()[1]);
        // Indexed like status_names: (WSIGNALED 9) matches at i = 1, and make[1] builds the
        // signalled status with 9.
        constexpr process_status (*make[])(int64_t) = {
            [](int64_t v) -> process_status { return WEXITED_{v}; },
            [](int64_t v) -> process_status { return WSIGNALED_{v}; },
            [](int64_t v) -> process_status { return WSTOPPED_{v}; },
        };
        return make[i](n);
    }
    CE::unexpected_stag(status_loc, s);
}

namespace Exit {

std::string to_string_hum(const t& s) {
    if (s.is_ok()) {
        return "exited normally";
    }
    return parenlib::format("exited with code %d", s.error_value().code);
}

int64_t code(const t& s) {
    return s.is_ok() ? 0 : s.error_value().code;
}

t of_code(int64_t code) {
    // Rejects negative codes first, so -1 throws, 0 gives Ok and 3 gives an error holding 3. An
    // Error built here therefore never holds 0.
    if (code < 0) {
        throw Exit_code_must_be_nonnegative(code);
    }
    if (code == 0) {
        return Result::Ok(std::monostate{});
    }
    return Result::Error(Exit_non_zero{code});
}

Sexp sexp_of_error(const error& e) {
    return sexp_of_reason(e);
}
error error_of_sexp(const Sexp& s) {
    // The get cannot fail, because breadth 1 lets read_reason return nothing but an Exit_non_zero.
    return std::get<Exit_non_zero>(reason_of_sexp(s, 1, exit_loc));
}
Sexp sexp_of_t(const t& s) {
    return sexp_of_status(sexp_of_error, s);
}
t t_of_sexp(const Sexp& s) {
    return status_of_sexp<t>(error_of_sexp, s);
}

}  // namespace Exit

namespace Exit_or_signal {

t of_unix(const process_status& s) {
    // Stops are turned away first, which guarantees that without_stop returns a value and makes
    // the dereference below valid.
    if (std::holds_alternative<WSTOPPED_>(s)) {
        throw Of_unix_got_invalid_status(s);
    }
    const std::optional<t> narrow =
        Exit_or_signal_or_stop::without_stop(Exit_or_signal_or_stop::of_unix(s));
    return *narrow;
}

std::string to_string_hum(const t& s) {
    if (s.is_error()) {
        // Handles the signal case itself; an exit code is rebuilt as an Exit status, so its
        // wording is kept in one place.
        if (const auto* sig = std::get_if<Signal_>(&s.error_value())) {
            return signal_text("died after receiving %s (signal number %d)", sig->signal);
        }
        return Exit::to_string_hum(Result::Error(std::get<Exit_non_zero>(s.error_value())));
    }
    return Exit::to_string_hum(Result::Ok(std::monostate{}));
}

Sexp sexp_of_error(const error& e) {
    return sexp_of_reason(widen<Exit_or_signal_or_stop::error>(e));
}
error error_of_sexp(const Sexp& s) {
    const Exit_or_signal_or_stop::error r = reason_of_sexp(s, 2, signal_loc);
    if (const auto* sig = std::get_if<Signal_>(&r)) {
        return *sig;
    }
    // Breadth 2 rules out a Stop, and a Signal has returned above, so an exit code is the one
    // alternative left.
    return std::get<Exit_non_zero>(r);
}
Sexp sexp_of_t(const t& s) {
    return sexp_of_status(sexp_of_error, s);
}
t t_of_sexp(const Sexp& s) {
    return status_of_sexp<t>(error_of_sexp, s);
}

}  // namespace Exit_or_signal

namespace Exit_or_signal_or_stop {

t of_unix(const process_status& s) {
    struct {
        t operator()(const WEXITED_& x) const {
            // Code 0 must become Ok, since the error side stands for non-zero exits; the code is
            // otherwise taken as it is, without the sign check of Exit::of_code.
            if (x.code == 0) {
                return Result::Ok(std::monostate{});
            }
            return Result::Error(error(Exit_non_zero{x.code}));
        }
        t operator()(const WSIGNALED_& x) const {
            // The status carries the runtime's signal number, which need not equal the system's,
            // hence the conversion instead of a direct use.
            return Result::Error(error(Signal_{Signal::of_runtime_int(x.signal)}));
        }
        t operator()(const WSTOPPED_& x) const {
            return Result::Error(error(Stop{Signal::of_runtime_int(x.signal)}));
        }
    } v;
    return std::visit(v, s);
}

std::string to_string_hum(const t& s) {
    if (s.is_error()) {
        // The stop case has to be dealt with here: without_stop gives nothing for it, and the
        // dereference below relies on a value being there.
        if (const auto* stop = std::get_if<Stop>(&s.error_value())) {
            return signal_text("stopped by %s (signal number %d)", stop->signal);
        }
    }
    return Exit_or_signal::to_string_hum(*without_stop(s));
}

// Narrows the status by rebuilding it in the smaller type; the empty result means that the process
// was stopped and has not ended.
std::optional<Exit_or_signal::t> without_stop(const t& s) {
    if (s.is_ok()) {
        return Result::Ok(std::monostate{});
    }
    const error& e = s.error_value();
    if (const auto* x = std::get_if<Exit_non_zero>(&e)) {
        return Result::Error(Exit_or_signal::error(*x));
    }
    if (const auto* x = std::get_if<Signal_>(&e)) {
        return Result::Error(Exit_or_signal::error(*x));
    }
    return std::nullopt;
}

Sexp sexp_of_error(const error& e) {
    return sexp_of_reason(e);
}
error error_of_sexp(const Sexp& s) {
    return reason_of_sexp(s, 3, stop_loc);
}
Sexp sexp_of_t(const t& s) {
    return sexp_of_status(sexp_of_error, s);
}
t t_of_sexp(const Sexp& s) {
    return status_of_sexp<t>(error_of_sexp, s);
}

}  // namespace Exit_or_signal_or_stop

// Gives the exceptions thrown by Exit::of_code and Exit_or_signal::of_unix their names and the
// converters for their payloads. A rejected stop with number 19, for instance, has the payload
// (WSTOPPED 19).
void detail::register_exit_status_exceptions() {
    parenlib::Exn_magic::register1<Exit::Exit_code_must_be_nonnegative>(
        "plinth_unix.Exit.Exit_code_must_be_nonnegative", parenlib::Conv::sexp_of_int64);
    parenlib::Exn_magic::register1<Exit_or_signal::Of_unix_got_invalid_status>(
        "plinth_unix.Exit_or_signal.Of_unix_got_invalid_status", sexp_of_process_status);
}

}  // namespace plinth::Plinth_unix
