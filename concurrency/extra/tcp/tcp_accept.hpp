#pragma once

// The accept loop every server here shares. Accepting is demand-driven: at most one accept is
// outstanding, and none while the server is at its connection limit, so further clients wait
// in the kernel's listen queue; a connection counts until its descriptor is closed. Running out of
// descriptors (the process's, the system's, the scheduler's table, or kernel memory for a socket)
// is back-pressure rather than a failure: whatever was accepted is closed by then, the loop logs
// the shortage once, pauses and tries again, and connections that end make room.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "base/plinth/lib/time/span.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/syscalls/socket.hpp"

namespace nimbic::Tcp::Accept {

using plinth::unit;

template <typename A>
struct record {
    Socket::t<A> socket;
    // Determined when the server closes; ends the outstanding accept.
    Deferred::t<unit> stop;
    int64_t max_connections = 1;
    // The pause after running out of descriptors.
    plinth::Span::t retry_delay = plinth::Span::of_sec(0.5);
    // Dropped once accepting has stopped, which ends the cycle through the owner it captures.
    std::function<void(const Socket::t<A>&, const A&)> on_accepted;
    int64_t num_connections = 0;
    bool accept_is_pending = false;
    // Set while short of descriptors, so that the shortage is logged once.
    bool out_of_descriptors = false;
};
template <typename A>
using t = std::shared_ptr<record<A>>;

template <typename A>
t<A> create(Socket::t<A> socket, Deferred::t<unit> stop, int64_t max_connections,
            plinth::Span::t retry_delay, std::function<void(const Socket::t<A>&, const A&)> f) {
    auto r = std::make_shared<record<A>>();
    r->socket = std::move(socket);
    r->stop = std::move(stop);
    r->max_connections = max_connections;
    r->retry_delay = retry_delay;
    r->on_accepted = std::move(f);
    return r;
}

// The listen queue for a server that handles at most `max_connections` at once: room for that
// many clients connecting together, within the longest queue the system grants (read once) and
// never shorter than the listen call's default.
int64_t backlog(int64_t max_connections);

namespace detail {
// Whether an accept's failure means that no descriptor or socket could be had.
bool is_out_of_descriptors(const std::exception_ptr& e);
// Logs the shortage as an error, naming the listening socket.
void log_out_of_descriptors(const parenlib::Sexp::t& socket, const std::exception_ptr& e);
}  // namespace detail

template <typename A>
bool is_stopped(const t<A>& a) {
    return Deferred::is_determined(a->stop);
}

// Starts an accept unless one is outstanding, the server is at its limit or has stopped. An
// accept failure other than running out of descriptors is raised on, into the context that
// started accepting.
template <typename A>
void maybe_accept(const t<A>& a) {
    if (is_stopped(a) || a->num_connections >= a->max_connections || a->accept_is_pending) {
        if (is_stopped(a)) {
            a->on_accepted = nullptr;
        }
        return;
    }
    a->accept_is_pending = true;
    using R = Socket::accept_interruptible_result<A>;
    Deferred::upon(Monitor::try_with([s = a->socket, stop = a->stop] {
                       return Socket::accept_interruptible(s, stop);
                   }),
                   [a](const Monitor::detail::outcome<R>& o) {
                       if (o.is_error()) {
                           const std::exception_ptr e = Monitor::extract_exn(o.error_value());
                           if (!detail::is_out_of_descriptors(e)) {
                               a->accept_is_pending = false;
                               std::rethrow_exception(e);
                           }
                           if (!a->out_of_descriptors) {
                               a->out_of_descriptors = true;
                               detail::log_out_of_descriptors(Socket::sexp_of_t(a->socket), e);
                           }
                           // Still pending through the pause, so that an ending connection does not
                           // start an accept early.
                           Deferred::upon(Clock::after(a->retry_delay), [a](unit) {
                               a->accept_is_pending = false;
                               maybe_accept(a);
                           });
                           return;
                       }
                       a->accept_is_pending = false;
                       const auto* ok =
                           std::get_if<Socket::Ok<std::pair<Socket::t<A>, A>>>(&o.ok_value());
                       if (ok == nullptr || is_stopped(a)) {
                           if (ok != nullptr) {
                               Deferred::dont_wait_for(Fd::close(ok->value.first.fd));
                           }
                           a->on_accepted = nullptr;
                           return;
                       }
                       a->out_of_descriptors = false;
                       const Socket::t<A>& client = ok->value.first;
                       ++a->num_connections;
                       // A connection counts until its descriptor is closed.
                       Deferred::upon(Fd::close_finished(client.fd), [a](unit) {
                           --a->num_connections;
                           maybe_accept(a);
                       });
                       // A copy: the callback may stop the server.
                       const auto f = a->on_accepted;
                       maybe_accept(a);
                       f(client, ok->value.second);
                   });
}

}  // namespace nimbic::Tcp::Accept
