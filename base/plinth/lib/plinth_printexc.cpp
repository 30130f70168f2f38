/*
 * Reads and sets parenlib's backtrace-recording switch, so no copy of the flag lives here.
 */
#include "base/plinth/lib/plinth_printexc.hpp"

#include "base/sexp/exception.hpp"

namespace plinth::Plinth_printexc {

void record_backtrace(bool on) {
    parenlib::set_record_backtraces(on);
}

bool backtrace_status() {
    return parenlib::record_backtraces();
}

}  // namespace plinth::Plinth_printexc
