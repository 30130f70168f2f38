/*
 * Keeps, for each `create`, a table of defined points and a table of armed ones, served by a
 * listener thread of its own. The thread polls its socket and clients, splits what they send into
 * lines and copies each matching definition into the armed table. `maybe_raise` takes entries out
 * of that table again, under the same lock, but only in the state that `current` points to. An
 * older listener keeps running after a new `create`, yet what it arms is no longer looked at.
 */
#include "base/plinth/extended/lib/system/debug/exception_check.hpp"

#include <atomic>
#include <cerrno>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <poll.h>

#include "base/plinth/extended/lib/system/net/net_utils.hpp"
#include "base/plinth/extended/lib/system/process/line_buffer.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/mutex0.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Exception_check {

namespace Unix = plinth::Plinth_unix;

namespace {

constexpr size_t initial_buckets = 1024;
constexpr int64_t backlog = 10;

// `lock` guards `armed`, which the listener thread and the callers of `maybe_raise` both change.
// `defined` is filled before the thread starts and only read afterwards. The address is a shared
// future because `listener_address` may be called repeatedly, while a plain future gives its value
// once.
struct state {
    plinth::Mutex0::t lock = plinth::Mutex0::create();
    std::unordered_map<std::string, std::exception_ptr> defined;
    std::unordered_map<std::string, std::exception_ptr> armed;
    std::promise<Unix::sockaddr> bound;
    std::shared_future<Unix::sockaddr> address = bound.get_future().share();
    state() {
        defined.reserve(initial_buckets);
        armed.reserve(initial_buckets);
    }
};

// Every state made, never destroyed: the listener threads never end and read theirs until the
// process does, static destruction included. `current` points into it.
std::mutex made_lock;
std::vector<std::unique_ptr<state>>& made() {
    static auto* states = new std::vector<std::unique_ptr<state>>;
    return *states;
}
std::atomic<state*> current{nullptr};

// An unknown name is ignored. A name sent twice before it is raised stays armed once, since
// `emplace` leaves an existing entry alone.
void arm(state& s, const std::string& line) {
    plinth::Mutex0::critical_section(s.lock, [&] {
        if (auto it = s.defined.find(line); it != s.defined.end()) {
            s.armed.emplace(it->first, it->second);
        }
    });
}

struct client {
    Unix::File_descr::t fd;
    Shell::line_buffer::t lines;
    bool too_long = false;
};

bool is_transient(const Unix::Unix_error& e) {
    return e.error() == EAGAIN || e.error() == EWOULDBLOCK || e.error() == EINTR;
}

// Takes what the client has sent; false when the client is to be dropped.
bool serve(client& c) {
    std::string buf(static_cast<size_t>(detail::max_line), '\0');
    int64_t n;
    try {
        n = Unix::read(c.fd, buf);
    } catch (const Unix::Unix_error& e) {
        return is_transient(e);
    }
    if (n == 0) {
        return false;
    }
    Shell::line_buffer::add_substring(c.lines, buf, 0, n);
    // Two checks enforce the limit: the callback flags complete lines that are too long, and the
    // buffer size catches a line whose end has not come. For 4097 bytes without a newline, the
    // first read leaves 4096 and passes; the next makes 4097 and drops the client.
    return !c.too_long && static_cast<int64_t>(c.lines.buffer.size()) <= detail::max_line;
}

void listen_forever(state* s, int64_t port) {
    Unix::File_descr::t listener;
    try {
        listener = Net_utils::tcp_socket();
        Net_utils::detail::close_on_failure(listener, [&] {
            Unix::bind(listener, Unix::ADDR_INET{Unix::Inet_addr::localhost(), port});
            Unix::listen(listener, backlog);
            Unix::set_nonblock(listener);
        });
        // The address is asked of the socket rather than built from `port`, so with port 0 it
        // carries the port the kernel picked.
        s->bound.set_value(Unix::getsockname(listener));
    } catch (...) {
        // Passes the failure to whoever waits in `listener_address`, who would otherwise block for
        // ever, before the exception ends this thread.
        s->bound.set_exception(std::current_exception());
        throw;
    }
    // Newest first.
    std::list<client> clients;
    std::vector<pollfd> fds;
    for (;;) {
        // Rebuilt each round: slot 0 is the listener and slot i the i-th client in list order. The
        // walk below relies on that match, so a new client may be added only after it.
        fds.assign(1, pollfd{Unix::File_descr::to_int(listener), POLLIN, 0});
        for (const client& c : clients) {
            fds.push_back(pollfd{Unix::File_descr::to_int(c.fd), POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) == -1) {
            if (errno == EINTR) {
                continue;
            }
            Unix::raise_errno("poll");
        }
        size_t i = 1;
        for (auto it = clients.begin(); it != clients.end(); ++i) {
            // Hang-ups and errors also set `revents`, so `serve` is called for them too and learns
            // of the end from its read.
            if (fds[i].revents == 0 || serve(*it)) {
                ++it;
            } else {
                Net_utils::detail::close_quietly(it->fd);
                it = clients.erase(it);
            }
        }
        if (fds[0].revents != 0) {
            try {
                const Unix::File_descr::t fd = Unix::accept(listener).first;
                // The callback keeps a reference to this element, so it must be in the list before
                // the callback is made. A `std::list` never moves its elements; a vector would
                // leave the reference dangling when it grows.
                client& c = clients.emplace_front(client{fd, {}});
                c.lines = Shell::line_buffer::create([s, &c](const std::string& line) {
                    if (static_cast<int64_t>(line.size()) > detail::max_line) {
                        c.too_long = true;
                    } else if (!c.too_long) {
                        arm(*s, line);
                    }
                });
            } catch (const Unix::Unix_error& e) {
                if (!is_transient(e)) {
                    throw;
                }
            }
        }
    }
}

}  // namespace

void create(const std::vector<std::pair<std::string, std::exception_ptr>>& points,
            create_options o) {
    auto fresh = std::make_unique<state>();
    for (const auto& [name, exn] : points) {
        // Duplicates are found while the state is still local, so a refused call leaves no thread
        // behind and the previous points in force.
        if (!fresh->defined.emplace(name, exn).second) {
            throw parenlib::Invalid_argument("duplicate exception definition: " + name);
        }
    }
    state* const s = fresh.get();
    {
        const std::lock_guard<std::mutex> hold(made_lock);
        made().push_back(std::move(fresh));
    }
    plinth::Plinth_thread::create([port = o.listen_port](state* st) { listen_forever(st, port); },
                                  s);
    // Stored last: if the thread cannot be created, `maybe_raise` goes on using the earlier state.
    current.store(s);
}

void maybe_raise(const std::vector<std::string>& names) {
    state* const s = current.load();
    if (s == nullptr) {
        return;
    }
    plinth::Mutex0::critical_section(s->lock, [&] {
        for (const std::string& name : names) {
            if (auto it = s->armed.find(name); it != s->armed.end()) {
                // Copied before the erase, which destroys the entry's own pointer. Erasing before
                // the rethrow is what makes a point fire once; other armed names in the list wait
                // for a later call.
                const std::exception_ptr e = it->second;
                s->armed.erase(it);
                std::rethrow_exception(e);
            }
        }
    });
}

namespace detail {

Unix::sockaddr listener_address() {
    state* const s = current.load();
    if (s == nullptr) {
        throw parenlib::Failure("exception_check: no listener");
    }
    // Blocks until the listener thread has bound its socket or failed.
    return s->address.get();
}

}  // namespace detail

}  // namespace plinth_extended::Exception_check
