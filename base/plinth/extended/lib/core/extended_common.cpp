/*
 * Runs a program's main function and ends the process with a status that tells how it went. A
 * normal return leads to `exit(0)`; an exception is reported on standard error and control then
 * falls through to `exit(1)`.
 */
#include "base/plinth/extended/lib/core/extended_common.hpp"

#include <exception>

#include "base/plinth/extended/lib/core/extended_exn.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Extended_common {

namespace {

void write_stderr(const std::string& text) {
    const plinth::Out_channel::t& err = plinth::Out_channel::stderr_();
    plinth::Out_channel::output_string(err, text);
    plinth::Out_channel::flush(err);
}

}  // namespace

void run_main(const std::function<void()>& f) {
    try {
        f();
        // Stands inside the `try`, so an exception thrown out of this `exit` is handled like one
        // from `f` and ends with status 1.
        plinth::Plinth_sys::exit(0);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        try {
            write_stderr("Uncaught exception:\n" + Extended_exn::to_string(e) + "\n");
            if (parenlib::record_backtraces()) {
                write_stderr(plinth::Exn::backtrace_of(e));
            }
        } catch (...) {
            // The status still says that the program failed; a report that cannot be written
            // is dropped.
        }
    }
    plinth::Plinth_sys::exit(1);
}

}  // namespace plinth_extended::Extended_common
