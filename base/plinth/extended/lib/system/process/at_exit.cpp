#include "base/plinth/extended/lib/system/process/at_exit.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/exn_report.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::At_exit {
namespace {

struct registry {
    std::mutex mutex;
    std::vector<std::function<void()>> functions;
    std::atomic<bool> ran{false};
};

// Never destroyed: it must outlive every other static, since exit runs it last.
registry& the_registry() {
    static auto* r = new registry;
    return *r;
}

// The most recent function, taken off the registry; none once it is empty.
std::function<void()> take_last() {
    registry& r = the_registry();
    std::lock_guard lock(r.mutex);
    if (r.functions.empty()) {
        return nullptr;
    }
    std::function<void()> f = std::move(r.functions.back());
    r.functions.pop_back();
    return f;
}

// Set on the thread that runs the functions, while it runs them.
thread_local bool running_here = false;

// An exit function may end the process itself (another exit, from inside this one). The C
// library's exit has already taken the hook that began the run; the inner exit comes back
// here only through a hook added now, and then goes on with the functions left.
void go_on_in_an_inner_exit() {
    if (running_here) {
        run();
    }
}

}  // namespace

void add(std::function<void()> f) {
    registry& r = the_registry();
    std::lock_guard lock(r.mutex);
    r.functions.push_back(std::move(f));
}

void run() {
    if (the_registry().ran.exchange(true) && !running_here) {
        return;
    }
    const bool outermost = !running_here;
    if (outermost) {
        running_here = true;
        std::atexit(go_on_in_an_inner_exit);
    }
    while (std::function<void()> f = take_last()) {
        try {
            f();
        } catch (...) {
            std::string line =
                parenlib::format("at_exit: exit function raised %s\n",
                                 plinth::Exn::to_string_for_report(std::current_exception()));
            std::fputs(line.c_str(), stderr);
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (outermost) {
        running_here = false;
    }
}

void detail::install() {
    std::atexit([] { run(); });
}

}  // namespace plinth_extended::At_exit
