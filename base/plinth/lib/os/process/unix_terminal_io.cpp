/*
 * Turns a terminal's `termios` into the flat record `t` and back, and passes the line controls on
 * to the system. Constant tables pair fields with flag bits, control-character slots and baud
 * codes; `tcgetattr` and `tcsetattr` walk the same tables in opposite directions, so a new row
 * takes effect in both. Character size, stop bits, `c_vmin` and `c_vtime` fit no table and are
 * handled by hand in each. Calls on a descriptor run through `wrapped`, which gives failures their
 * arguments, while `setsid` goes straight to the system.
 */
#include "base/plinth/lib/os/process/unix_terminal_io.hpp"

#include <termios.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth::Plinth_unix::Terminal_io {

namespace {

// `field` picks the boolean in the record and `flags` the word in `termios` that holds it. The
// mask must be a single on-off bit, since reading tests it for non-zero and writing sets or clears
// it whole; a choice of several bits, such as the character size, cannot be a row.
struct flag_row {
    bool t::*field;
    tcflag_t termios::*flags;
    tcflag_t bit;
};
// Every boolean field, in record order, with the flag word and the bit it stands for.
constexpr flag_row flag_rows[] = {
    {&t::c_ignbrk, &termios::c_iflag, IGNBRK}, {&t::c_brkint, &termios::c_iflag, BRKINT},
    {&t::c_ignpar, &termios::c_iflag, IGNPAR}, {&t::c_parmrk, &termios::c_iflag, PARMRK},
    {&t::c_inpck, &termios::c_iflag, INPCK},   {&t::c_istrip, &termios::c_iflag, ISTRIP},
    {&t::c_inlcr, &termios::c_iflag, INLCR},   {&t::c_igncr, &termios::c_iflag, IGNCR},
    {&t::c_icrnl, &termios::c_iflag, ICRNL},   {&t::c_ixon, &termios::c_iflag, IXON},
    {&t::c_ixoff, &termios::c_iflag, IXOFF},   {&t::c_opost, &termios::c_oflag, OPOST},
    {&t::c_cread, &termios::c_cflag, CREAD},   {&t::c_parenb, &termios::c_cflag, PARENB},
    {&t::c_parodd, &termios::c_cflag, PARODD}, {&t::c_hupcl, &termios::c_cflag, HUPCL},
    {&t::c_clocal, &termios::c_cflag, CLOCAL}, {&t::c_isig, &termios::c_lflag, ISIG},
    {&t::c_icanon, &termios::c_lflag, ICANON}, {&t::c_noflsh, &termios::c_lflag, NOFLSH},
    {&t::c_echo, &termios::c_lflag, ECHO},     {&t::c_echoe, &termios::c_lflag, ECHOE},
    {&t::c_echok, &termios::c_lflag, ECHOK},   {&t::c_echonl, &termios::c_lflag, ECHONL},
};

// `slot` is an index into `c_cc`. Slots without a row, such as VSUSP, are neither reported nor
// changed.
struct char_row {
    char t::*field;
    int slot;
};
constexpr char_row char_rows[] = {
    {&t::c_vintr, VINTR}, {&t::c_vquit, VQUIT}, {&t::c_verase, VERASE}, {&t::c_vkill, VKILL},
    {&t::c_veof, VEOF},   {&t::c_veol, VEOL},   {&t::c_vstart, VSTART}, {&t::c_vstop, VSTOP},
};

struct speed_row {
    int64_t baud;
    speed_t code;
};
// Searched from the front in both directions, so a number or a code that stood in two rows would
// only be found in the first.
constexpr speed_row speeds[] = {
    {50, B50},         {75, B75},         {110, B110},     {134, B134},     {150, B150},
    {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},   {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400}, {57600, B57600},
    {115200, B115200}, {230400, B230400}, {0, B0},
};

int64_t baud_of(speed_t code) {
    for (const speed_row& r : speeds) {
        if (r.code == code) {
            return r.baud;
        }
    }
    return 9600;
}

// EINVAL "tcsetattr" for a baud number without a code.
speed_t code_of(int64_t baud) {
    // Zero is a known number here, with the code B0, so it does not reach the error.
    for (const speed_row& r : speeds) {
        if (r.baud == baud) {
            return r.code;
        }
    }
    unix_error(EINVAL, "tcsetattr", "");
}

int fd_int(File_descr::t fd) {
    return File_descr::to_int(fd);
}

// Runs `call` under `improve` with (fd N) and the further arguments.
template <typename Call>
void wrapped(File_descr::t fd, Call&& call, args more = {}) {
    // The callers build `more` before the call runs, so `tcsetattr` converts its whole record even
    // when it succeeds.
    detail::improve(std::forward<Call>(call), [&] {
        args a{fd_r(fd)};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    });
}

}  // namespace

parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
parenlib::Sexp::t sexp_of_setattr_when(setattr_when w) {
    return parenlib::sexp_of(w);
}
parenlib::Sexp::t sexp_of_flush_queue(flush_queue q) {
    return parenlib::sexp_of(q);
}
flush_queue flush_queue_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<flush_queue>(s);
}
parenlib::Sexp::t sexp_of_flow_action(flow_action a) {
    return parenlib::sexp_of(a);
}
flow_action flow_action_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<flow_action>(s);
}

t tcgetattr(File_descr::t fd) {
    t r;
    wrapped(fd, [&] {
        termios tio{};
        check_result(::tcgetattr(fd_int(fd), &tio), "tcgetattr");
        for (const flag_row& f : flag_rows) {
            r.*f.field = (tio.*f.flags & f.bit) != 0;
        }
        r.c_obaud = baud_of(::cfgetospeed(&tio));
        r.c_ibaud = baud_of(::cfgetispeed(&tio));
        // The size takes several bits under CSIZE, so the whole masked value is compared. CS7 sits
        // at index 2 and reads as 5 + 2 = 7.
        constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        for (int i = 0; i < 4; ++i) {
            if ((tio.c_cflag & CSIZE) == sizes[i]) {
                r.c_csize = 5 + i;
            }
        }
        r.c_cstopb = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
        for (const char_row& c : char_rows) {
            r.*c.field = static_cast<char>(tio.c_cc[c.slot]);
        }
        r.c_vmin = tio.c_cc[VMIN];
        r.c_vtime = tio.c_cc[VTIME];
    });
    return r;
}

void tcsetattr(const t& attrs, File_descr::t fd, setattr_when mode) {
    wrapped(
        fd,
        [&] {
            termios tio{};
            // The current settings are the base, so whatever the record does not cover goes back
            // as it was. A failure of this read is reported under the setter's name.
            if (::tcgetattr(fd_int(fd), &tio) == -1) {
                raise_errno("tcsetattr");
            }
            for (const flag_row& f : flag_rows) {
                tio.*f.flags = attrs.*f.field ? (tio.*f.flags | f.bit) : (tio.*f.flags & ~f.bit);
            }
            // Up to the last call only the local `tio` is altered, which is why the checks may
            // come this late.
            if (::cfsetospeed(&tio, code_of(attrs.c_obaud)) == -1 ||
                ::cfsetispeed(&tio, code_of(attrs.c_ibaud)) == -1) {
                raise_errno("tcsetattr");
            }
            constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
            // Must precede the indexing below: sizes 5 to 8 give 0 to 3, the bounds of `sizes`.
            if (attrs.c_csize < 5 || attrs.c_csize > 8 || attrs.c_cstopb < 1 ||
                attrs.c_cstopb > 2) {
                unix_error(EINVAL, "tcsetattr", "");
            }
            // The old size bits are cleared first, because new ones laid over them could form a
            // third size.
            tio.c_cflag = (tio.c_cflag & ~CSIZE) | sizes[attrs.c_csize - 5];
            tio.c_cflag = attrs.c_cstopb == 2 ? (tio.c_cflag | CSTOPB) : (tio.c_cflag & ~CSTOPB);
            for (const char_row& c : char_rows) {
                tio.c_cc[c.slot] = static_cast<cc_t>(attrs.*c.field);
            }
            tio.c_cc[VMIN] = static_cast<cc_t>(attrs.c_vmin);
            tio.c_cc[VTIME] = static_cast<cc_t>(attrs.c_vtime);
            // Indexed by the enumerator's position, so the order must follow `setattr_when`:
            // TCSADRAIN_ is 1 and picks TCSADRAIN. The arrays in `tcflush` and `tcflow` depend on
            // their enums in the same way.
            constexpr int whens[] = {TCSANOW, TCSADRAIN, TCSAFLUSH};
            check_result(::tcsetattr(fd_int(fd), whens[static_cast<int>(mode)], &tio), "tcsetattr");
        },
        {{"mode", sexp_of_setattr_when(mode)}, {"termios", sexp_of_t(attrs)}});
}

void tcsendbreak(File_descr::t fd, int64_t duration) {
    wrapped(
        fd,
        [&] { check_result(::tcsendbreak(fd_int(fd), static_cast<int>(duration)), "tcsendbreak"); },
        {int_r("duration", duration)});
}

void tcdrain(File_descr::t fd) {
    wrapped(fd, [&] { check_result(::tcdrain(fd_int(fd)), "tcdrain"); });
}

void tcflush(File_descr::t fd, flush_queue mode) {
    constexpr int queues[] = {TCIFLUSH, TCOFLUSH, TCIOFLUSH};
    wrapped(fd,
            [&] { check_result(::tcflush(fd_int(fd), queues[static_cast<int>(mode)]), "tcflush"); },
            {{"mode", sexp_of_flush_queue(mode)}});
}

void tcflow(File_descr::t fd, flow_action mode) {
    constexpr int actions[] = {TCOOFF, TCOON, TCIOFF, TCION};
    wrapped(fd,
            [&] { check_result(::tcflow(fd_int(fd), actions[static_cast<int>(mode)]), "tcflow"); },
            {{"mode", sexp_of_flow_action(mode)}});
}

// The result is passed on unchecked; a process that already leads a process group gets -1.
int64_t setsid() {
    return ::setsid();
}

}  // namespace plinth::Plinth_unix::Terminal_io
