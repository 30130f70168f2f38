/*
 * Turns one stat line into a record and supplies the special conversions for its parent and group
 * ids. The command name is cut out by its parentheses first, because it may itself contain blanks;
 * only the rest is split into columns. The columns are converted from last to first, and the first
 * failure abandons the whole record.
 */
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"

#include <array>
#include <cstddef>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"

namespace plinth_extended::Procfs::Process::Stat {

namespace {

using Procfs::detail::ld;
using Procfs::detail::lu;

int64_t int_column(std::string_view piece) {
    return parenlib::Conv::int_of_string(piece);
}

plinth::Pid::t pgrp_column(std::string_view piece) {
    const int64_t n = int_column(piece);
    // Zero passes although the exception speaks of positive pids. A thread that has ended shows -1
    // here and so raises.
    if (n < 0) {
        throw plinth::Pid::Pid_must_be_positive(n);
    }
    return n;
}

std::optional<plinth::Pid::t> ppid_column(std::string_view piece) {
    const int64_t n = int_column(piece);
    // Zero or less means no parent and is not an error, unlike a negative group.
    if (n <= 0) {
        return std::nullopt;
    }
    return n;
}

char state_column(std::string_view piece) {
    if (piece.empty()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    return piece[0];
}

}  // namespace

parenlib::Sexp::t detail::ppid_conv::sexp_of(const std::optional<plinth::Pid::t>& p) {
    return parenlib::Conv::sexp_of_option(plinth::Pid::sexp_of_t, p);
}
std::optional<plinth::Pid::t> detail::ppid_conv::of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::option_of_sexp(
        [](const parenlib::Sexp::t& x) { return plinth::Pid::t_of_sexp(x); }, s);
}

parenlib::Sexp::t detail::pgrp_conv::sexp_of(plinth::Pid::t p) {
    return plinth::Pid::sexp_of_t(p);
}
plinth::Pid::t detail::pgrp_conv::of_sexp(const parenlib::Sexp::t& s) {
    // Read as a plain integer because the pid reader accepts positive values only and would refuse
    // a group of 0.
    const int64_t n = plinth::Int::t_of_sexp(s);
    if (n < 0) {
        // The failure is wrapped together with the expression that caused it.
        throw parenlib::Conv::Of_sexp_error(
            std::make_exception_ptr(plinth::Pid::Pid_must_be_positive(n)), s);
    }
    return n;
}

t of_string(std::string_view text) {
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos) {
        throw parenlib::Not_found();
    }
    // The last parenthesis is the right one, since a command may contain some itself. In "7 (a)
    // (b) S 1" the opening one is at 2 and the closing one at 8, so five bytes from 3 are taken:
    // "a) (b".
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) {
        throw parenlib::Not_found();
    }
    t r;
    // The subtraction is signed so that a ")" before the "(" gives a negative length, which sub
    // refuses, instead of wrapping to a huge one.
    r.comm = plinth::String::sub(text, static_cast<int64_t>(open) + 1,
                                 static_cast<int64_t>(close) - static_cast<int64_t>(open) - 1);
    // The columns are views into the text: a string per column was most of the parse.
    std::array<std::string_view, 39> p;
    // Entry i holds column i + 3 of the line, as the pid and the command are already gone: the
    // start time, column 22, is entry 19. Fewer than 39 pieces are refused here, so the indexing
    // below stays in bounds.
    if (Procfs::detail::cut_at_blanks(Procfs::detail::stripped(text.substr(close + 1)), p) <
        p.size()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    // From the last column to the first: the rightmost bad column decides the failure.
    r.policy = lu(p[38]);
    r.rt_priority = lu(p[37]);
    r.processor = int_column(p[36]);
    r.exit_signal = int_column(p[35]);
    r.cnswap = lu(p[34]);
    r.nswap = lu(p[33]);
    r.wchan = lu(p[32]);
    r.sigcatch = lu(p[31]);
    r.sigignore = lu(p[30]);
    r.blocked = lu(p[29]);
    r.signal = lu(p[28]);
    r.kstkeip = lu(p[27]);
    r.kstkesp = lu(p[26]);
    r.startstack = lu(p[25]);
    r.endcode = lu(p[24]);
    r.startcode = lu(p[23]);
    r.rlim = lu(p[22]);
    r.rss = ld(p[21]);
    r.vsize = lu(p[20]);
    // Signalling compares this value with a fresh read to tell whether a pid still names the same
    // process.
    r.starttime = lu(p[19]);
    r.itrealvalue = ld(p[18]);
    r.unused = ld(p[17]);
    r.nice = ld(p[16]);
    r.priority = ld(p[15]);
    r.cstime = ld(p[14]);
    r.cutime = ld(p[13]);
    r.stime = lu(p[12]);
    r.utime = lu(p[11]);
    r.cmajflt = lu(p[10]);
    r.majflt = lu(p[9]);
    r.cminflt = lu(p[8]);
    r.minflt = lu(p[7]);
    r.flags = lu(p[6]);
    r.tpgid = int_column(p[5]);
    r.tty_nr = int_column(p[4]);
    r.session = int_column(p[3]);
    r.pgrp = pgrp_column(p[2]);
    r.ppid = ppid_column(p[1]);
    // Converted last, so a bad state is reported only when the other columns are good.
    r.state = state_column(p[0]);
    return r;
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace plinth_extended::Procfs::Process::Stat
