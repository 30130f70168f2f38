#pragma once

// Wakes the main loop out of its wait in the watcher: a pipe whose read end the scheduler
// always watches. Any thread, signal handler or finaliser writes one byte; repeated
// interrupts between two drains cost one write.

#include <atomic>
#include <functional>
#include <string>

#include "concurrency/unix/scheduler/raw_fd.hpp"

namespace nimbic::Interruptor {

struct t {
    Read_write::t<Raw_fd::t> pipe;
    std::atomic<bool> already_interrupted = false;
    std::string clearbuffer = std::string(1024, ' ');
};

// Makes the record of one end; the scheduler's also enters it in its table.
using create_fd = std::function<Raw_fd::t(Raw_fd::Kind::t, Raw_fd::File_descr, plinth::Info::t)>;

// Creates the pipe; the read end's record is made first.
std::unique_ptr<t> create(const create_fd& create_fd);
const Raw_fd::t& read_fd(const t& i);
// Callable from any thread, with or without the scheduler lock.
void thread_safe_interrupt(t& i);
// Drains the pipe; called with the lock, right after the watcher's wait.
void clear(t& i);
void invariant(const t& i);
parenlib::Sexp::t sexp_of_t(const t& i);

}  // namespace nimbic::Interruptor
