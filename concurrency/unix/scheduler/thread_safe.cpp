#include "concurrency/unix/scheduler/thread_safe.hpp"

#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/sexp/core/format.hpp"
#include "concurrency/kernel/core/debug.hpp"

namespace nimbic::Thread_safe {

bool am_holding_nimbic_lock() {
    return Unix_scheduler::am_holding_lock(Unix_scheduler::the_one_and_only(false));
}

namespace detail {

void log(std::string_view message, Unix_scheduler::t& s) {
    if (Debug::thread_safe()) {
        Debug::log_sexp(message, Unix_scheduler::sexp_of_t(s));
    }
}

void ensure_in_a_thread(Unix_scheduler::t& s, const char* name) {
    if (Unix_scheduler::is_main_thread()) {
        throw parenlib::Failure(parenlib::format("called %s from the main thread", name));
    }
    if (Unix_scheduler::am_holding_lock(s)) {
        throw parenlib::Failure(parenlib::format("called %s while holding the nimbic lock", name));
    }
}

void prepare_to_block(Unix_scheduler::t& s) {
    if (Unix_scheduler::i_am_the_scheduler(s) ||
        (Unix_scheduler::am_holding_lock(s) && !Unix_scheduler::is_main_thread())) {
        throw parenlib::Failure("called [block_on_nimbic] from within nimbic");
    }
    // Decided under the lock, so that two blocking threads start one scheduler thread.
    const bool took_lock = !Unix_scheduler::am_holding_lock(s);
    if (took_lock) {
        Unix_scheduler::lock(s);
    }
    if (s.is_running) {
        return;
    }
    // What the scheduler thread needs at its start is set up here, before this call goes on:
    // a descriptor or thread the system refuses is this call's error, not the end of the
    // program, and the next call tries again.
    try {
        Signal_manager::manage(s.signal_manager, plinth::Signal::sigpipe);
        plinth::Plinth_thread::create(
            [&s](plinth::unit) {
                plinth::Exn::handle_uncaught({.exit = true}, [&s] {
                    Unix_scheduler::lock(s);
                    Unix_scheduler::be_the_scheduler(s);
                });
            },
            plinth::unit{});
    } catch (...) {
        if (took_lock) {
            Unix_scheduler::unlock(s);
        }
        throw;
    }
    s.is_running = true;
}

void after_blocking(Unix_scheduler::t& s) {
    if (Unix_scheduler::is_main_thread()) {
        Unix_scheduler::lock(s);
    }
}

}  // namespace detail

}  // namespace nimbic::Thread_safe
