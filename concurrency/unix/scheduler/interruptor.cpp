/*
 * Wakes a waiting scheduler through a pipe, using the atomic flag `already_interrupted` to avoid
 * redundant writes. `thread_safe_interrupt` sets the flag and writes a byte; `clear` drains the
 * pipe and then resets the flag. Both ends are used without blocking, so a full or an empty pipe
 * shows up as an error that is caught and ignored.
 */
#include "concurrency/unix/scheduler/interruptor.hpp"

#include <cerrno>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/debug.hpp"

namespace nimbic::Interruptor {

namespace Unix = plinth::Plinth_unix;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;

namespace {

// POSIX lets these two codes be equal or distinct, so both are tested.
bool would_block(const Unix::Unix_error& e) {
    return e.error() == EAGAIN || e.error() == EWOULDBLOCK;
}

}  // namespace

std::unique_ptr<t> create(const create_fd& create_fd) {
    auto [r, w] = Unix::pipe();
    auto i = std::make_unique<t>();
    // Two separate statements fix the order of the callbacks. Written as arguments of one call,
    // they could run in either order.
    Raw_fd::t read =
        create_fd(Raw_fd::Kind::Fifo{}, r, plinth::Info::of_string("interruptor_pipe_read"));
    Raw_fd::t write =
        create_fd(Raw_fd::Kind::Fifo{}, w, plinth::Info::of_string("interruptor_pipe_write"));
    i->pipe = Read_write::create(std::move(read), std::move(write));
    return i;
}

const Raw_fd::t& read_fd(const t& i) {
    return i.pipe.read();
}

void thread_safe_interrupt(t& i) {
    if (Debug::interruptor()) {
        Debug::log_string("Interruptor.thread_safe_interrupt");
    }
    // The exchange sets the flag and returns its old value in one atomic step. If three threads
    // interrupt at once, one gets false and goes on to write, while the other two get true and
    // return.
    if (i.already_interrupted.exchange(true)) {
        return;
    }
    if (Debug::interruptor()) {
        Debug::log_string("writing to interrupt_pipe_write");
    }
    Raw_fd::syscall_exn(i.pipe.write(),
                        [](Raw_fd::File_descr fd) {
                            try {
                                Unix::write_assume_fd_is_nonblocking(fd, "w");
                            } catch (const Unix::Unix_error& e) {
                                // A write that would block means the pipe is full, so the read end
                                // is already readable and the wake-up is not lost. Other errors
                                // are passed on.
                                if (!would_block(e)) {
                                    throw;
                                }
                            }
                            return plinth::unit{};
                        },
                        {.nonblocking = true});
}

void clear(t& i) {
    if (Debug::interruptor()) {
        Debug::log_string("Interruptor.clear");
    }
    // With no interrupt recorded, the read and its system call are skipped.
    if (i.already_interrupted) {
        Raw_fd::syscall_exn(i.pipe.read(),
                            [&](Raw_fd::File_descr fd) {
                                try {
                                    // End of file cannot happen while the write end is open; stop
                                    // there too.
                                    while (Unix::read_assume_fd_is_nonblocking(fd, i.clearbuffer) >
                                           0) {
                                    }
                                } catch (const Unix::Unix_error& e) {
                                    // This is the usual way out of the loop: reads of up to 1024
                                    // bytes, the size of `clearbuffer`, go on until the pipe is
                                    // empty.
                                    if (!would_block(e)) {
                                        throw;
                                    }
                                }
                                return plinth::unit{};
                            },
                            {.nonblocking = true});
    }
    // Must come after the drain. Were the flag reset first, an interrupt in between could set it
    // again and have its byte drained, and later interrupts would then write nothing while the
    // loop sleeps. An interrupt that arrives before this reset writes nothing either, but the loop
    // is already out of its wait.
    i.already_interrupted = false;
}

void invariant(const t&) {}

parenlib::Sexp::t sexp_of_t(const t& i) {
    return list(
        {list({atom("pipe"), Read_write::sexp_of_t(Raw_fd::sexp_of_t, i.pipe)}),
         list({atom("already_interrupted"), parenlib::Conv::sexp_of_bool(i.already_interrupted)}),
         list({atom("clearbuffer"), atom("<opaque>")})});
}

}  // namespace nimbic::Interruptor
