#include "base/plinth/extended/lib/system/threads/extended_thread.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/process_exit.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/plinth_printexc.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Extended_thread {

namespace {

void write_stderr(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

[[noreturn]] void report_and_exit(const std::exception_ptr& e) {
    // Once another thread is ending the process, this one waits here without a report: its
    // report would run beside that thread's exit functions and static destructors.
    plinth::Process_exit::begin();
    write_stderr(parenlib::format("In thread %i\n",
                                  plinth::Plinth_thread::id(plinth::Plinth_thread::self())));
    if (plinth::Plinth_printexc::backtrace_status()) {
        write_stderr(plinth::Exn::backtrace_of(e));
    }
    std::string text;
    try {
        text = plinth::Exn::to_string(e);
    } catch (const std::exception&) {
        // The process ends all the same; a rendering that fails leaves a fixed text.
        text = "(unrendered exception)";
    }
    write_stderr(text + "\n");
    std::fflush(stderr);
    plinth::Plinth_sys::exit(1);
}

}  // namespace

plinth::Plinth_thread::t safe_create(std::function<void()> f) {
    return plinth::Plinth_thread::create(
        [](std::function<void()> body) {
            try {
                body();
            } catch (...) {
                // Whatever escapes ends the process; nothing reaches the thread library.
                report_and_exit(std::current_exception());
            }
        },
        std::move(f));
}

}  // namespace plinth_extended::Extended_thread
