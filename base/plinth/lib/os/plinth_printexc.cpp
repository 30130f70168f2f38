/*
 * Forwards backtrace recording and retrieval to parenlib and keeps no state of its own; printing
 * hands the text from get_backtrace to the channel as is.
 */
#include "base/plinth/lib/os/plinth_printexc.hpp"

#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_printexc {

void record_backtrace(bool on) {
    parenlib::set_record_backtraces(on);
}

bool backtrace_status() {
    return parenlib::record_backtraces();
}

std::string get_backtrace() {
    return parenlib::latest_backtrace();
}

void print_backtrace(const Out_channel::t& c) {
    Out_channel::output_string(c, get_backtrace());
}

}  // namespace plinth::Plinth_printexc
