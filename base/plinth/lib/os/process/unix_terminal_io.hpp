#pragma once

// A terminal's attributes, read and set as one record, and the control of its line.

#include <cstdint>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix::Terminal_io {

// Speeds are baud numbers; character sizes 5 to 8; stop bits 1 or 2; the control characters
// and `c_vmin`, `c_vtime` one byte each.
struct t {
    bool c_ignbrk = false;
    bool c_brkint = false;
    bool c_ignpar = false;
    bool c_parmrk = false;
    bool c_inpck = false;
    bool c_istrip = false;
    bool c_inlcr = false;
    bool c_igncr = false;
    bool c_icrnl = false;
    bool c_ixon = false;
    bool c_ixoff = false;
    bool c_opost = false;
    int64_t c_obaud = 0;
    int64_t c_ibaud = 0;
    int64_t c_csize = 0;
    int64_t c_cstopb = 0;
    bool c_cread = false;
    bool c_parenb = false;
    bool c_parodd = false;
    bool c_hupcl = false;
    bool c_clocal = false;
    bool c_isig = false;
    bool c_icanon = false;
    bool c_noflsh = false;
    bool c_echo = false;
    bool c_echoe = false;
    bool c_echok = false;
    bool c_echonl = false;
    char c_vintr = 0;
    char c_vquit = 0;
    char c_verase = 0;
    char c_vkill = 0;
    char c_veof = 0;
    char c_veol = 0;
    int64_t c_vmin = 0;
    int64_t c_vtime = 0;
    char c_vstart = 0;
    char c_vstop = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "plinth_unix.Terminal_io.t", field("c_ignbrk", &t::c_ignbrk),
        field("c_brkint", &t::c_brkint), field("c_ignpar", &t::c_ignpar),
        field("c_parmrk", &t::c_parmrk), field("c_inpck", &t::c_inpck),
        field("c_istrip", &t::c_istrip), field("c_inlcr", &t::c_inlcr),
        field("c_igncr", &t::c_igncr), field("c_icrnl", &t::c_icrnl), field("c_ixon", &t::c_ixon),
        field("c_ixoff", &t::c_ixoff), field("c_opost", &t::c_opost), field("c_obaud", &t::c_obaud),
        field("c_ibaud", &t::c_ibaud), field("c_csize", &t::c_csize),
        field("c_cstopb", &t::c_cstopb), field("c_cread", &t::c_cread),
        field("c_parenb", &t::c_parenb), field("c_parodd", &t::c_parodd),
        field("c_hupcl", &t::c_hupcl), field("c_clocal", &t::c_clocal), field("c_isig", &t::c_isig),
        field("c_icanon", &t::c_icanon), field("c_noflsh", &t::c_noflsh),
        field("c_echo", &t::c_echo), field("c_echoe", &t::c_echoe), field("c_echok", &t::c_echok),
        field("c_echonl", &t::c_echonl), field("c_vintr", &t::c_vintr),
        field("c_vquit", &t::c_vquit), field("c_verase", &t::c_verase),
        field("c_vkill", &t::c_vkill), field("c_veof", &t::c_veof), field("c_veol", &t::c_veol),
        field("c_vmin", &t::c_vmin), field("c_vtime", &t::c_vtime), field("c_vstart", &t::c_vstart),
        field("c_vstop", &t::c_vstop));
}
parenlib::Sexp::t sexp_of_t(const t& r);

enum class setattr_when { TCSANOW_, TCSADRAIN_, TCSAFLUSH_ };
constexpr auto describe(parenlib::tag<setattr_when>) {
    return parenlib::enumeration<setattr_when>("plinth_unix.Terminal_io.setattr_when", "TCSANOW",
                                               "TCSADRAIN", "TCSAFLUSH");
}
parenlib::Sexp::t sexp_of_setattr_when(setattr_when w);

enum class flush_queue { TCIFLUSH_, TCOFLUSH_, TCIOFLUSH_ };
constexpr auto describe(parenlib::tag<flush_queue>) {
    return parenlib::enumeration<flush_queue>("plinth_unix.Terminal_io.flush_queue", "TCIFLUSH",
                                              "TCOFLUSH", "TCIOFLUSH");
}
parenlib::Sexp::t sexp_of_flush_queue(flush_queue q);
flush_queue flush_queue_of_sexp(const parenlib::Sexp::t& s);

enum class flow_action { TCOOFF_, TCOON_, TCIOFF_, TCION_ };
constexpr auto describe(parenlib::tag<flow_action>) {
    return parenlib::enumeration<flow_action>("plinth_unix.Terminal_io.flow_action", "TCOOFF",
                                              "TCOON", "TCIOFF", "TCION");
}
parenlib::Sexp::t sexp_of_flow_action(flow_action a);
flow_action flow_action_of_sexp(const parenlib::Sexp::t& s);

// Each failure raises `Unix_error` with the call's name and its arguments, (fd N) first.
// A speed the layer does not know reads as 9600.
t tcgetattr(File_descr::t fd);
// Flags without a field keep their values. An unknown speed, size or stop-bit count raises
// EINVAL before anything reaches the terminal.
void tcsetattr(const t& attrs, File_descr::t fd, setattr_when mode);
void tcsendbreak(File_descr::t fd, int64_t duration);
void tcdrain(File_descr::t fd);
void tcflush(File_descr::t fd, flush_queue mode);
void tcflow(File_descr::t fd, flow_action mode);
// The new process group id, or -1 when the system refuses; never raises.
int64_t setsid();

}  // namespace plinth::Plinth_unix::Terminal_io
