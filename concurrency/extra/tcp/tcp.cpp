/*
 * Builds the descriptions of where to connect or listen, and holds the parts of the client and
 * server that do not depend on the address type, for the header's templates to call. Both sides
 * wrap a connected descriptor with `reader_writer_of_sock` and later shut it through
 * `close_connection`. The remaining functions raise or log failures, or render a server's status
 * and options for `Server::sexp_of_t`.
 */
#include "concurrency/extra/tcp/tcp.hpp"

#include "base/plinth/lib/core/exn.hpp"
#include "concurrency/extra/log/log_global.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Tcp {

Where_to_connect::t<Inet::t> to_host_and_port(std::string host, int64_t port) {
    return {Socket::Type::tcp(), [host = std::move(host), port] {
                return Deferred::map(
                    Unix_syscalls::Inet_addr::of_string_or_getbyname(host),
                    [port](const Unix_syscalls::Inet_addr::t& a) { return Inet::create(a, port); });
            }};
}

Where_to_connect::t<Unix::t> to_file(std::string path) {
    return {Socket::Type::unix(),
            [path = std::move(path)] { return Deferred::return_(Unix::create(path)); }};
}

Where_to_listen::t<Inet::t, int64_t> on_port(int64_t port) {
    return {Socket::Type::tcp(), Inet::create_bind_any(port),
            [port](const Inet::t&) { return port; }};
}

const Where_to_listen::t<Inet::t, int64_t>& on_any_port() {
    // Port 0 lets the system pick, so the number is read from the address the socket has after
    // binding: if that is port 49152, the server reports 49152. Nothing here depends on the
    // caller, so one shared value serves every call.
    static const Where_to_listen::t<Inet::t, int64_t> w{
        Socket::Type::tcp(), Inet::create_bind_any(0),
        [](const Inet::t& a) { return Inet::port(a); }};
    return w;
}

Where_to_listen::t<Unix::t, std::string> on_file(std::string path) {
    return {Socket::Type::unix(), Unix::create(path), [path](const Unix::t&) { return path; }};
}

namespace detail {

std::pair<Reader::t, Writer::t>
reader_writer_of_sock(const Fd::t& fd,
                      const std::optional<Writer::buffer_age_limit>& buffer_age_limit,
                      std::optional<int64_t> reader_buf_len) {
    Writer::create_options o;
    // An absent limit leaves the default of `create_options` in place.
    if (buffer_age_limit) {
        o.buffer_age_limit = *buffer_age_limit;
    }
    Writer::t w = Writer::create(fd, o);
    Reader::t r = Reader::create(fd, {.buf_len = reader_buf_len});
    return {r, w};
}

void fail_interrupted(const std::string& address, const Deferred::t<unit>& timeout) {
    // Only the clock is examined, so an interrupt handled after the time-out has also run out is
    // reported as a timeout.
    const char* message =
        Deferred::peek(timeout) ? "connection attempt timeout" : "connection attempt aborted";
    Sexp_failure::raise(message, parenlib::Conv::sexp_of_string(address));
}

void log_ignored_error(std::string_view what, const std::exception_ptr& e) {
    Log::Global::info("%s ignored an error of a connection already failed or done: %s",
                      std::string(what), plinth::Exn::to_string(e));
}

Deferred::t<unit> close_connection(const Reader::t& r, const Writer::t& w) {
    // The reader and writer share one descriptor, so the writer closes first to let buffered
    // output leave. The 30 seconds start at this call and bound the wait for a peer that has
    // stopped reading.
    return Deferred::bind(Writer::close(w, {.force_close = Clock::after(30.0)}),
                          [r](unit) { return Reader::close(r); });
}

}  // namespace detail

namespace Server {

namespace detail {
void negative_max_connections(int64_t max_connections) {
    Sexp_failure::raise("Tcp.Server.creater got negative [max_connections]",
                        parenlib::Conv::sexp_of_int64(max_connections));
}
}  // namespace detail

parenlib::Sexp::t sexp_of_status(const status& s) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    auto unit_ = [](unit) { return parenlib::Conv::sexp_of_unit(); };
    if (const auto* o = std::get_if<Open>(&s)) {
        return list({atom("Open"), Ivar::sexp_of_t(unit_, o->interrupt)});
    }
    return list({atom("Closing"), Ivar::sexp_of_t(unit_, std::get<Closing>(s).closed)});
}

parenlib::Sexp::t sexp_of_on_handler_error_case(std::size_t index) {
    using parenlib::Sexp::atom;
    // The index follows the order of alternatives in `on_handler_error`: `Raise` is 0, `Ignore` is
    // 1 and `Call` is 2. Reordering the variant would change the printed names without a compile
    // error.
    switch (index) {
    case 0:
        return atom("Raise");
    case 1:
        return atom("Ignore");
    default:
        return parenlib::Sexp::list({atom("Call"), atom("<fun>")});
    }
}

parenlib::Sexp::t sexp_of_buffer_age_limit(const std::optional<Writer::buffer_age_limit>& b) {
    return parenlib::Conv::sexp_of_option(Writer::sexp_of_buffer_age_limit, b);
}

}  // namespace Server

}  // namespace nimbic::Tcp
