/*
 * Turns failures of starting the program into short texts and, through report, into a line on
 * standard error and an exit status. The other functions return nullopt when the mistake they look
 * for is not there. Those given plain values check a range, and unwritable tries the path itself.
 * Those given an exception_ptr first strip the monitor's wrapping, then recognise the failure by
 * its type or by its printed machine form.
 */
#include "game/user_mistake.hpp"

#include <cmath>
#include <cstdio>
#include <map>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"

namespace varadezoz_aro::User_mistake {

namespace Unix = plinth::Plinth_unix;

void report(std::string_view command, std::string_view text) {
    std::string line =
        parenlib::format("chomplet %s: %s\n", std::string(command), std::string(text));
    std::fputs(line.c_str(), stderr);
    nimbic::Shutdown::shutdown(1);
}

std::optional<std::string> port_out_of_range(int64_t port) {
    // Both ends are allowed: 1 and 65535 pass, 0 and 65536 do not.
    if (port >= 1 && port <= 65535) {
        return std::nullopt;
    }
    return parenlib::format("port %d is out of range (1-65535)", port);
}

std::optional<std::string> seconds_out_of_range(std::string_view flag, double seconds) {
    // A NaN or an infinity fails isfinite; the second test then only has to turn away finite
    // negatives such as -0.5. Zero passes.
    if (std::isfinite(seconds) && seconds >= 0) {
        return std::nullopt;
    }
    return parenlib::format("%s %g is not a number of seconds (0 or more)", std::string(flag),
                            seconds);
}

std::optional<std::string> system_error(const std::exception_ptr& e) {
    std::exception_ptr cause = nimbic::Monitor::extract_exn(e);
    // Rethrowing is how the type behind an exception_ptr is found. This first pass only replaces
    // an IOError by its cause; anything else is swallowed and leaves `cause` as it was for the
    // second pass.
    try {
        std::rethrow_exception(cause);
    } catch (const plinth::Bigstring::IOError& io) {
        // A read through a reader fails with the system's error inside.
        cause = io.cause();
    } catch (...) {
    }
    try {
        std::rethrow_exception(cause);
    } catch (const Unix::Unix_error& u) {
        return Unix::error_message(Unix::error_of(u));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> unwritable(const std::string& path) {
    try {
        // Opening is the test itself, and the descriptor is closed at once. The umask still cuts
        // 0666, for example to 0644 under 022.
        Unix::close(Unix::openfile(
            path,
            {Unix::open_flag::O_WRONLY_, Unix::open_flag::O_CREAT_, Unix::open_flag::O_APPEND_},
            {.perm = 0666}));
        return std::nullopt;
    } catch (const Unix::Unix_error& e) {
        return Unix::error_message(Unix::error_of(e));
    }
}

std::optional<std::string> board_file_problem(const std::string& file,
                                              const std::exception_ptr& e) {
    // Asked first, so a missing file or a directory is reported as unreadable and never compared
    // with the parse failures below.
    if (std::optional<std::string> text = system_error(e)) {
        return parenlib::format("cannot read the board file %s: %s", file, *text);
    }
    // The board reader's failures, by their machine forms.
    static const std::map<std::string, std::string> meanings{
        {"\"Option.value_exn None\"", "it has no line \"nodeid1,nodeid2\" before its edges"},
        {"(Failure tl)", "it has no node lines before \"nodeid1,nodeid2\""},
        {"(Failure\"Unexpected node format\")",
         "a line has the wrong number of comma-separated fields"},
        {"(Failure int_of_string)", "a field is not an integer"}};
    std::string form =
        parenlib::Sexp::to_string_mach(plinth::Exn::sexp_of_t(nimbic::Monitor::extract_exn(e)));
    // The whole form has to match, so rewording a failure in the board reader without changing its
    // key here makes this return nullopt.
    auto it = meanings.find(form);
    if (it == meanings.end()) {
        return std::nullopt;
    }
    return parenlib::format("the board file %s does not parse: %s", file, it->second);
}

std::optional<std::string> terminal_problem(const std::optional<std::string>& term,
                                            const std::exception_ptr& e) {
    std::string form =
        parenlib::Sexp::to_string_mach(plinth::Exn::sexp_of_t(nimbic::Monitor::extract_exn(e)));
    if (form == "(Failure\"Curses.start initscr\")") {
        // An empty TERM counts as unset, so the message does not quote an empty type.
        if (!term.has_value() || term->empty()) {
            return "cannot open the terminal: TERM is not set";
        }
        return parenlib::format("cannot open the terminal: its type %S (TERM) is unknown", *term);
    }
    // The display's start asserts the colours it needs.
    if (form.starts_with("(Assert_failure curses_screen ") ||
        form == "(Failure\"Curses.Color.init start_color\")") {
        return parenlib::format("the terminal of type %S (TERM) cannot show the game: it has "
                                "fewer than 8 colours or 64 colour pairs",
                                term.value_or(""));
    }
    return std::nullopt;
}

}  // namespace varadezoz_aro::User_mistake
