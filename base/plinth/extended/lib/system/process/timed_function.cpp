/*
 * Runs a computation in a forked child and collects its answer through a pipe under one deadline.
 * The child writes one S-expression and exits, which closes its end, so end of file tells the
 * parent that the text is whole. The parent then reaps the child, checks its status, and only
 * after that parses the text. Any failure while reading, a time-out included, kills the child
 * before the exception goes on.
 */
#include "base/plinth/extended/lib/system/process/timed_function.hpp"

#include <cerrno>
#include <cmath>
#include <limits>

#include <poll.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/process.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth_extended::Timed_function {

namespace {

namespace Unix = plinth::Plinth_unix;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using Sexp = parenlib::Sexp::t;
using Fd = Unix::File_descr::t;

constexpr const char* forked_computation_loc = "timed_function.forked_computation";

// In the child: computes, writes the machine form of the forked computation, and ends
// without the parent's exit functions or a second flush of its buffered output.
[[noreturn]] void child(int fd, const std::function<Sexp()>& child_side) noexcept {
    std::string text;
    // The inner try turns an exception of `child_side` into (Error E); the outer one handles a
    // failure to write that exception. Nothing may escape, since the code after the call belongs
    // to the parent.
    try {
        try {
            text = parenlib::Sexp::to_string_mach(list({atom("Ok"), child_side()}));
        } catch (...) {
            text = parenlib::Sexp::to_string_mach(
                list({atom("Error"), parenlib::Conv::sexp_of_exn(std::current_exception())}));
        }
    } catch (...) {
        // Not even the exception could be written: the parent reports the status.
        ::_exit(1);
    }
    size_t done = 0;
    // One `write` may take only part of the text, so `done` marks where to resume. With the pipe
    // full, the call blocks until the parent reads.
    while (done < text.size()) {
        const ssize_t r = ::write(fd, text.data() + done, text.size() - done);
        if (r == -1) {
            if (errno == EINTR) {
                continue;
            }
            ::_exit(1);
        }
        done += static_cast<size_t>(r);
    }
    ::_exit(0);
}

// The whole text of the pipe, within `deadline`; Timeout otherwise.
std::string read_until(Fd fd, plinth::Time::t deadline) {
    std::string text;
    std::string buf(4096, '\0');
    for (;;) {
        // Computed afresh on each pass, so interruptions and partial reads do not stretch the
        // total time. A time-out of zero or less throws even if data is already waiting.
        const plinth::Span::t left = deadline - plinth::Time::now();
        if (left <= 0) {
            throw Timeout();
        }
        pollfd p{Unix::File_descr::to_int(fd), POLLIN, 0};
        // Beyond poll's count of milliseconds: as long as it allows, then the loop looks again.
        const int ms = Unix::System_value::of_float<int>(std::ceil(plinth::Span::to_ms(left)))
                           .value_or(std::numeric_limits<int>::max());
        const int n = ::poll(&p, 1, ms);
        if (n == -1) {
            if (errno == EINTR) {
                continue;
            }
            Unix::raise_errno("poll");
        }
        // Only poll's own count ran out; the check at the top of the loop decides whether the
        // deadline has passed.
        if (n == 0) {
            continue;
        }
        const int64_t got = Unix::read(fd, buf, {.restart = true});
        // `poll` also wakes when the last write end closes, and the read then gives 0.
        if (got == 0) {
            return text;
        }
        // Takes only the bytes just read; the rest of `buf` may hold leftovers of an earlier pass.
        text.append(buf, 0, static_cast<size_t>(got));
    }
}

// The result of (Ok R); Failure for (Error E).
Sexp result_of(const Sexp& computation) {
    // Checks the shape before the second item is touched: (Ok 3) gives 3, while (Ok) and (Other 3)
    // are refused.
    if (!computation.is_list() || computation.items().size() != 2 ||
        !computation.items()[0].is_atom() ||
        (computation.items()[0].text() != "Ok" && computation.items()[0].text() != "Error")) {
        parenlib::Conv::of_sexp_error(std::string(forked_computation_loc) +
                                          "_of_sexp: expected (Ok _) or (Error _)",
                                      computation);
    }
    const auto& items = computation.items();
    if (items[0].text() == "Error") {
        throw parenlib::Failure(parenlib::format("Timed forked-out function died with exception %s",
                                                 parenlib::Sexp::to_string_hum(items[1])));
    }
    return items[1];
}

}  // namespace

Sexp detail::run_in_child(plinth::Span::t timeout, const std::function<Sexp()>& child_side) {
    // A NaN deadline is never reached; refused before the fork.
    if (std::isnan(timeout)) {
        throw parenlib::Invalid_argument("Timed_function.run: timeout is nan");
    }
    // Fixed before the fork, so the time spent forking counts against the time-out.
    const plinth::Time::t deadline = plinth::Time::now() + timeout;
    const auto [r, w] = Unix::pipe();
    Unix::fork_result forked;
    try {
        forked = Unix::fork();
    } catch (...) {
        // No child exists, so both ends are still this function's to close.
        Unix::close(r);
        Unix::close(w);
        throw;
    }
    if (std::holds_alternative<Unix::In_the_child>(forked)) {
        ::close(Unix::File_descr::to_int(r));
        // Does not return, so everything below runs in the parent alone.
        child(Unix::File_descr::to_int(w), child_side);
    }
    const plinth::Pid::t pid = std::get<Unix::In_the_parent>(forked).child;
    // Must happen before the reading: an open write end here would keep the pipe from ever
    // reaching end of file, and a finished child would still time out.
    Unix::close(w);
    std::string text;
    try {
        text = Unix::with_close(r, [&](Fd fd) { return read_until(fd, deadline); });
    } catch (...) {
        ::plinth_extended::Process::kill(pid, {.is_child = true});
        throw;
    }
    // Waits only after reading everything. In the other order, a child with more text than the
    // pipe holds would block in `write` while the parent waited for it.
    const Unix::Exit_or_signal::t status = Unix::waitpid(pid);
    // Checked before parsing, so a child that died midway is reported by its status and not as a
    // malformed text.
    if (!status.is_ok()) {
        throw parenlib::Failure(parenlib::format("Timed forked-out process exited with status %s",
                                                 Unix::Exit_or_signal::to_string_hum(status)));
    }
    return result_of(parenlib::Sexp::of_string(text));
}

void detail::register_exceptions() {
    parenlib::Exn_magic::register_(Timeout(), "Timed_function.Timeout");
}

}  // namespace plinth_extended::Timed_function
