#include "base/plinth/extended/lib/system/threads/extended_thread.hpp"

#include <exception>
#include <string>
#include <utility>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/exn_report.hpp"
#include "base/plinth/lib/core/process_exit.hpp"
#include "base/plinth/lib/os/plinth_printexc.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Extended_thread {

namespace {

// The report: "In thread <id>", the backtrace when recorded, the exception's text.
std::string report_of(const std::exception_ptr& e) {
    std::string report = parenlib::format("In thread %i\n",
                                          plinth::Plinth_thread::id(plinth::Plinth_thread::self()));
    if (plinth::Plinth_printexc::backtrace_status()) {
        report += plinth::Exn::backtrace_of(e);
    }
    return report + plinth::Exn::to_string_for_report(e) + "\n";
}

}  // namespace

plinth::Plinth_thread::t safe_create(std::function<void()> f) {
    return plinth::Plinth_thread::create(
        [](std::function<void()> body) {
            try {
                body();
            } catch (...) {
                // Whatever escapes ends the process; nothing reaches the thread library. When
                // another thread is ending it already, this thread ends, so a join returns.
                std::exception_ptr e = std::current_exception();
                plinth::Process_exit::fail_or_return([&e] { return report_of(e); });
            }
        },
        std::move(f));
}

}  // namespace plinth_extended::Extended_thread
