#include "concurrency/unix/scheduler/uncaught_error.hpp"

#include <mutex>
#include <string>
#include <vector>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/process_exit.hpp"
#include "base/sexp/core/printer.hpp"

namespace nimbic::Uncaught_error {

namespace {

struct registry {
    std::mutex mutex;
    std::vector<std::function<void()>> actions;
};

registry& actions() {
    static registry r;
    return r;
}

}  // namespace

void at_report(std::function<void()> action) {
    registry& r = actions();
    std::lock_guard<std::mutex> held(r.mutex);
    r.actions.push_back(std::move(action));
}

void report_and_exit(const plinth::Error::t& error) {
    plinth::Process_exit::begin();
    std::vector<std::function<void()>> run;
    {
        registry& r = actions();
        std::lock_guard<std::mutex> held(r.mutex);
        run = r.actions;
    }
    for (const std::function<void()>& action : run) {
        try {
            action();
        } catch (...) {
            // The process is ending with `error`, which is the one worth reporting; a failing
            // action must not hide it or keep the later actions from running.
        }
    }
    std::string text = parenlib::Sexp::to_string_hum(plinth::Error::sexp_of_t(error));
    plinth::Plinth_printf::eprintf("%s\n", text);
    plinth::Process_exit::exit(1);
}

}  // namespace nimbic::Uncaught_error
