/*
 * Wraps the platform's socket calls and its resolver, so that callers deal in enums, strings and a
 * two-case address variant. Addresses go out through to_platform, which checks them before the
 * kernel sees them, and come back through of_platform; enum values become platform constants by
 * indexing the tables below. Wrapped calls run inside detail::improve, with a second callable that
 * builds the call's arguments as S-expressions for describing a failure. Transfers check their
 * slice first, then make one system call. No state is shared between calls here, apart from errno,
 * which must be read right after the call that set it.
 */
#include "base/plinth/lib/os/net/unix_sockets.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/detail/platform_sockaddr.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace plinth::Plinth_unix {

namespace {

// These five tables are indexed by the ordinal of the matching enum in the header, so their order
// must follow the enum's: PF_INET6_ is 2 and picks domain_values[2]. A constructor added or moved
// in one place only would silently select another constant. getaddrinfo also searches the first
// two backwards, from constant to ordinal.
constexpr int domain_values[] = {PF_UNIX, PF_INET, PF_INET6};
constexpr int type_values[] = {SOCK_STREAM, SOCK_DGRAM, SOCK_RAW, SOCK_SEQPACKET};
constexpr int shutdown_values[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
constexpr int msg_values[] = {MSG_OOB, MSG_DONTROUTE, MSG_PEEK};
constexpr int ni_values[] = {NI_NOFQDN, NI_NUMERICHOST, NI_NAMEREQD, NI_NUMERICSERV, NI_DGRAM};

constexpr std::string_view sockaddr_loc = "plinth_unix.sockaddr";

using detail::of_platform;
using detail::platform_addr;
using detail::to_platform;

}  // namespace

// Fills a platform address and sets len to the part in use, which callers pass on as the address
// length. A path that is too long, or a port out of range, is raised under the name in `call`,
// before any system call is made.
platform_addr detail::to_platform(const sockaddr& a, const char* call) {
    platform_addr out;
    if (const auto* u = std::get_if<ADDR_UNIX>(&a)) {
        auto* sun = reinterpret_cast<sockaddr_un*>(&out.storage);
        // The test is >= so that one byte stays free for the NUL copied below. With a 108-byte
        // sun_path, as on Linux, 107 bytes are accepted and 108 give ENAMETOOLONG.
        if (u->path.size() >= sizeof sun->sun_path) {
            unix_error(ENAMETOOLONG, call, u->path);
        }
        // A file's path holding a NUL names no file; a name in the abstract namespace begins
        // with a NUL and is taken whole, by its length.
        if (!u->path.starts_with('\0')) {
            System_value::path(u->path, call);
        }
        sun->sun_family = AF_UNIX;
        std::memcpy(sun->sun_path, u->path.c_str(), u->path.size() + 1);
        // The length leaves out the final NUL. In the abstract namespace every counted byte
        // belongs to the name, so counting the terminator would name a different socket. With
        // sun_path at offset 2, the 6-byte path "/tmp/s" gives 8.
        out.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + u->path.size());
        return out;
    }
    const auto& inet = std::get<ADDR_INET>(a);
    // This must come before the cast to uint16_t, which would otherwise wrap: 65616 would turn
    // into port 80.
    if (inet.port < 0 || inet.port > 65535) {
        unix_error(EINVAL, call, "");
    }
    auto port = htons(static_cast<uint16_t>(inet.port));
    if (inet.addr.is_inet6()) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = port;
        // The address bytes are copied as they stand, since they are held in network order
        // already; of_platform fills them from the same field. The port alone needs htons.
        std::memcpy(&sin6->sin6_addr, inet.addr.bytes().data(), 16);
        out.len = sizeof(sockaddr_in6);
    } else {
        auto* sin = reinterpret_cast<sockaddr_in*>(&out.storage);
        sin->sin_family = AF_INET;
        sin->sin_port = port;
        std::memcpy(&sin->sin_addr, inet.addr.bytes().data(), 4);
        out.len = sizeof(sockaddr_in);
    }
    return out;
}

// The inverse of to_platform. `len` is the length the system reported, and it decides how much of
// `a` may be read: even the family field is looked at only once `len` covers it. Families other
// than the three handled raise EAFNOSUPPORT under the name in `call`.
sockaddr detail::of_platform(const ::sockaddr* a, socklen_t len, const char* call) {
    // An unnamed local peer (as at the other end of a socket pair) comes with no address.
    if (len < sizeof a->sa_family) {
        return ADDR_UNIX{""};
    }
    switch (a->sa_family) {
    case AF_UNIX: {
        const auto* sun = reinterpret_cast<const sockaddr_un*>(a);
        // Bytes of path actually reported. The test before the subtraction keeps the unsigned
        // result from wrapping when the address holds the family alone; that case gives 0 and so
        // an empty path.
        size_t max =
            len > offsetof(sockaddr_un, sun_path) ? len - offsetof(sockaddr_un, sun_path) : 0;
        // The reported length can exceed the structure, and a path that fills sun_path has no
        // terminator. Capping the count and scanning with strnlen keeps the read inside the array
        // in both cases.
        max = std::min(max, sizeof sun->sun_path);
        return ADDR_UNIX{std::string(sun->sun_path, strnlen(sun->sun_path, max))};
    }
    case AF_INET: {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(a);
        return ADDR_INET{
            Inet_addr::t::of_bytes(std::string(reinterpret_cast<const char*>(&sin->sin_addr), 4)),
            ntohs(sin->sin_port)};
    }
    case AF_INET6: {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a);
        return ADDR_INET{Inet_addr::t::of_bytes(
                             std::string(reinterpret_cast<const char*>(&sin6->sin6_addr), 16)),
                         ntohs(sin6->sin6_port)};
    }
    default:
        unix_error(EAFNOSUPPORT, call, "");
    }
}

namespace {

// Calls `get(fd, addr, len)` and converts the address it fills.
template <typename Get>
sockaddr get_name(File_descr::t fd, const char* call, Get&& get) {
    // Shared body of getsockname and getpeername, which differ only in the system call passed as
    // `get` and the name used in errors.
    return detail::improve(
        [&] {
            platform_addr a;
            // The length is read and written by the call: it goes in as the room available and
            // comes back as the size of the address. It has to be set before each call.
            a.len = sizeof a.storage;
            check_result(get(File_descr::to_int(fd), a.get(), &a.len), call);
            return of_platform(a.get(), a.len, call);
        },
        [&] { return args{fd_r(fd)}; });
}

// Combines the flags by OR, so order and duplicates make no difference, and an empty list gives 0.
int flags_of(const std::vector<msg_flag>& mode) {
    int flags = 0;
    for (msg_flag f : mode) {
        flags |= msg_values[static_cast<int>(f)];
    }
    return flags;
}

parenlib::Sexp::t sexp_of_mode(const std::vector<msg_flag>& mode) {
    std::vector<parenlib::Sexp::t> items;
    for (msg_flag f : mode) {
        items.push_back(parenlib::sexp_of(f));
    }
    return parenlib::Sexp::list(std::move(items));
}

args transfer_args(File_descr::t fd, int64_t pos, int64_t len, const std::vector<msg_flag>& mode) {
    return {fd_r(fd), int_r("pos", pos), len_r(len), {"mode", sexp_of_mode(mode)}};
}

// Accepts the slice [pos, pos + len) only if it lies within `size` bytes. Comparing pos with size
// - len, after ruling out negatives, avoids the overflow that pos + len could cause. For size 10,
// pos 8 with len 3 fails because 8 > 7, while pos 10 with len 0 passes as an empty slice at the
// end.
void check_slice(size_t size, int64_t pos, int64_t len, const char* what) {
    if (pos < 0 || len < 0 || pos > static_cast<int64_t>(size) - len) {
        throw parenlib::Invalid_argument(what);
    }
}

args socket_args(socket_domain domain, socket_type kind, int64_t protocol) {
    return {{"domain", parenlib::sexp_of(domain)},
            {"kind", parenlib::sexp_of(kind)},
            int_r("protocol", protocol)};
}

// Turns -1 into an exception built from errno, so nothing may run between the system call and this
// check. A result of 0 is passed through: for recv on a stream it means that the peer has finished
// sending.
int64_t transferred(ssize_t r, const char* call) {
    if (r == -1) {
        raise_errno(call);
    }
    return r;
}

}  // namespace

parenlib::Sexp::t sexp_of_sockaddr(const sockaddr& a) {
    using parenlib::Sexp::atom;
    if (const auto* u = std::get_if<ADDR_UNIX>(&a)) {
        return parenlib::Sexp::list({atom("ADDR_UNIX"), atom(u->path)});
    }
    const auto& inet = std::get<ADDR_INET>(a);
    return parenlib::Sexp::list(
        {atom("ADDR_INET"), Inet_addr::sexp_of_t(inet.addr), Int::sexp_of_t(inet.port)});
}

// Reads what sexp_of_sockaddr writes. The port's range is not checked here; to_platform refuses a
// bad one when the address is used.
sockaddr sockaddr_of_sexp(const parenlib::Sexp::t& s) {
    namespace CE = parenlib::Conv_error;
    auto is = detail::names_constructor;
    // A bare atom can't be an address, as both constructors take arguments. A known name is
    // reported as lacking its arguments, any other as an unknown constructor.
    if (s.is_atom()) {
        if (is(s.text(), "ADDR_UNIX") || is(s.text(), "ADDR_INET")) {
            CE::stag_takes_args(sockaddr_loc, s);
        }
        CE::unexpected_stag(sockaddr_loc, s);
    }
    const auto& items = s.items();
    const std::string& tag = detail::sum_tag(sockaddr_loc, s);
    if (is(tag, "ADDR_UNIX")) {
        if (items.size() != 2) {
            CE::stag_incorrect_n_args(sockaddr_loc, tag, s);
        }
        return ADDR_UNIX{parenlib::Conv::string_of_sexp(items[1])};
    }
    if (is(tag, "ADDR_INET")) {
        if (items.size() != 3) {
            CE::stag_incorrect_n_args(sockaddr_loc, tag, s);
        }
        return ADDR_INET{Inet_addr::t_of_sexp(items[1]), Int::t_of_sexp(items[2])};
    }
    CE::unexpected_stag(sockaddr_loc, s);
}

arg addr_r(const sockaddr& a) {
    return {"addr", sexp_of_sockaddr(a)};
}

socket_domain domain_of_sockaddr(const sockaddr& a) {
    if (std::holds_alternative<ADDR_UNIX>(a)) {
        return socket_domain::PF_UNIX_;
    }
    return std::get<ADDR_INET>(a).addr.is_inet6() ? socket_domain::PF_INET6_
                                                  : socket_domain::PF_INET_;
}

sockaddr get_sockaddr(const std::string& name, int64_t port) {
    return ADDR_INET{Inet_addr::of_string_or_getbyname(name), port};
}

File_descr::t socket(socket_domain domain, socket_type kind, int64_t protocol) {
    return detail::improve(
        [&] {
            // The protocol is narrowed from 64 bits with a check, so a value too large for int is
            // refused rather than cut down to some other protocol.
            const int system_protocol = System_value::of_int_exn<int>(protocol, "socket");
            // SOCK_CLOEXEC in the type sets the flag as the descriptor is created. Setting it by a
            // later call would leave a gap in which another thread could fork and exec with the
            // socket still open.
            int fd = ::socket(domain_values[static_cast<int>(domain)],
                              type_values[static_cast<int>(kind)] | SOCK_CLOEXEC, system_protocol);
            check_result(fd, "socket");
            return File_descr::of_int(fd);
        },
        [&] { return socket_args(domain, kind, protocol); });
}

std::pair<File_descr::t, File_descr::t> socketpair(socket_domain domain, socket_type kind,
                                                   int64_t protocol) {
    return detail::improve(
        [&] {
            const int system_protocol = System_value::of_int_exn<int>(protocol, "socketpair");
            int fds[2];
            check_result(::socketpair(domain_values[static_cast<int>(domain)],
                                      type_values[static_cast<int>(kind)] | SOCK_CLOEXEC,
                                      system_protocol, fds),
                         "socketpair");
            return std::pair{File_descr::of_int(fds[0]), File_descr::of_int(fds[1])};
        },
        [&] { return socket_args(domain, kind, protocol); });
}

std::pair<File_descr::t, sockaddr> accept(File_descr::t fd) {
    return detail::improve(
        [&] {
            platform_addr a;
            a.len = sizeof a.storage;
            int conn = ::accept4(File_descr::to_int(fd), a.get(), &a.len, SOCK_CLOEXEC);
            check_result(conn, "accept");
            File_descr::t accepted = File_descr::of_int(conn);
            sockaddr peer;
            // The connection is already open but the caller has no handle to it yet. If converting
            // the address throws, it must be closed here or the descriptor would leak.
            try {
                peer = of_platform(a.get(), a.len, "accept");
            } catch (...) {
                ::close(conn);
                throw;
            }
            // Applies even to a client that bound a path of its own. getpeername on the new
            // connection does not blank the path in this way.
            if (std::holds_alternative<ADDR_UNIX>(peer)) {
                peer = ADDR_UNIX{""};
            }
            return std::pair{accepted, peer};
        },
        [&] { return args{fd_r(fd)}; });
}

void bind(File_descr::t fd, const sockaddr& addr) {
    detail::improve(
        [&] {
            // Converted inside improve, so that a refused path or port is also reported with the
            // descriptor and the address.
            platform_addr a = to_platform(addr, "bind");
            check_result(::bind(File_descr::to_int(fd), a.get(), a.len), "bind");
        },
        [&] {
            return args{fd_r(fd), addr_r(addr)};
        });
}

void connect(File_descr::t fd, const sockaddr& addr) {
    detail::improve(
        [&] {
            platform_addr a = to_platform(addr, "connect");
            check_result(::connect(File_descr::to_int(fd), a.get(), a.len), "connect");
        },
        [&] {
            return args{fd_r(fd), addr_r(addr)};
        });
}

void listen(File_descr::t fd, int64_t max) {
    detail::improve(
        [&] {
            const int backlog = System_value::of_int_exn<int>(max, "listen");
            check_result(::listen(File_descr::to_int(fd), backlog), "listen");
        },
        [&] {
            return args{fd_r(fd), int_r("max", max)};
        });
}

void shutdown(File_descr::t fd, shutdown_command mode) {
    detail::improve(
        [&] {
            // errno is consulted only after a -1, since a successful call need not reset it.
            // ENOTCONN is swallowed, so shutting down a socket whose peer has already gone
            // succeeds.
            if (::shutdown(File_descr::to_int(fd), shutdown_values[static_cast<int>(mode)]) == -1 &&
                errno != ENOTCONN) {
                raise_errno("shutdown");
            }
        },
        [&] {
            return args{fd_r(fd), {"mode", parenlib::sexp_of(mode)}};
        });
}

sockaddr getsockname(File_descr::t fd) {
    return get_name(fd, "getsockname", ::getsockname);
}
sockaddr getpeername(File_descr::t fd) {
    return get_name(fd, "getpeername", ::getpeername);
}

int64_t recv(File_descr::t fd, std::string& buf, int64_t pos, int64_t len,
             const std::vector<msg_flag>& mode) {
    // Runs outside improve and ahead of the pointer arithmetic on buf.data(), which relies on pos
    // being within the buffer.
    check_slice(buf.size(), pos, len, "Unix.recv");
    return detail::improve(
        [&] {
            // One call moves at most io_chunk bytes, so the result can be less than `len` even
            // when more data is waiting. To fill a slice from a stream, the caller repeats with
            // pos advanced by the count returned.
            return transferred(::recv(File_descr::to_int(fd), buf.data() + pos,
                                      static_cast<size_t>(std::min(len, io_chunk)), flags_of(mode)),
                               "recv");
        },
        [&] { return transfer_args(fd, pos, len, mode); });
}

std::pair<int64_t, sockaddr> recvfrom(File_descr::t fd, std::string& buf, int64_t pos, int64_t len,
                                      const std::vector<msg_flag>& mode) {
    check_slice(buf.size(), pos, len, "Unix.recvfrom");
    return detail::improve(
        [&] {
            platform_addr a;
            a.len = sizeof a.storage;
            int64_t n = transferred(::recvfrom(File_descr::to_int(fd), buf.data() + pos,
                                               static_cast<size_t>(std::min(len, io_chunk)),
                                               flags_of(mode), a.get(), &a.len),
                                    "recvfrom");
            // If the system reports an address length of 0, of_platform gives ADDR_UNIX with an
            // empty path, whatever the socket's domain.
            return std::pair{n, of_platform(a.get(), a.len, "recvfrom")};
        },
        [&] { return transfer_args(fd, pos, len, mode); });
}

int64_t send(File_descr::t fd, std::string_view buf, int64_t pos, int64_t len,
             const std::vector<msg_flag>& mode) {
    check_slice(buf.size(), pos, len, "Unix.send");
    return detail::improve(
        [&] {
            return transferred(::send(File_descr::to_int(fd), buf.data() + pos,
                                      static_cast<size_t>(std::min(len, io_chunk)), flags_of(mode)),
                               "send");
        },
        [&] { return transfer_args(fd, pos, len, mode); });
}

int64_t sendto(File_descr::t fd, std::string_view buf, int64_t pos, int64_t len,
               const std::vector<msg_flag>& mode, const sockaddr& addr) {
    check_slice(buf.size(), pos, len, "Unix.sendto");
    return detail::improve(
        [&] {
            platform_addr a = to_platform(addr, "sendto");
            return transferred(::sendto(File_descr::to_int(fd), buf.data() + pos,
                                        static_cast<size_t>(std::min(len, io_chunk)),
                                        flags_of(mode), a.get(), a.len),
                               "sendto");
        },
        [&] {
            args r = transfer_args(fd, pos, len, mode);
            r.push_back(addr_r(addr));
            return r;
        });
}

namespace {
// Whether `service` (no NUL) is a number as the resolver reads one, but beyond a port: the
// resolver would take it modulo 2^16 ("65616" as port 80), where it names no service.
bool names_no_port(const std::string& service) {
    const char* text = service.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && (errno == ERANGE || n > 65535);
}
}  // namespace

std::vector<addr_info> getaddrinfo(const std::string& host, const std::string& service,
                                   const std::vector<getaddrinfo_option>& opts) {
    // Zeroing matters: the resolver reads 0 in the type and protocol fields as no restriction, and
    // requires the unused fields to be zero or null.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Options apply in order. A repeated family, type or protocol replaces the earlier one, while
    // the flags add up. The final else stands for AI_PASSIVE_, so a new alternative in the variant
    // needs its own branch before it.
    for (const getaddrinfo_option& o : opts) {
        if (const auto* f = std::get_if<AI_FAMILY>(&o)) {
            hints.ai_family = domain_values[static_cast<int>(f->domain)];
        } else if (const auto* k = std::get_if<AI_SOCKTYPE>(&o)) {
            hints.ai_socktype = type_values[static_cast<int>(k->kind)];
        } else if (const auto* p = std::get_if<AI_PROTOCOL>(&o)) {
            const std::optional<int> protocol = System_value::of_int<int>(p->protocol);
            if (!protocol) {
                throw Getaddrinfo(host, service, std::strerror(EINVAL));
            }
            hints.ai_protocol = *protocol;
        } else if (std::holds_alternative<AI_NUMERICHOST_>(o)) {
            hints.ai_flags |= AI_NUMERICHOST;
        } else if (std::holds_alternative<AI_CANONNAME_>(o)) {
            hints.ai_flags |= AI_CANONNAME;
        } else {
            hints.ai_flags |= AI_PASSIVE;
        }
    }
    addrinfo* found = nullptr;
    // A name holding a NUL names nothing the resolver knows; cut, it could name another.
    const bool whole = System_value::is_c_safe(host) && System_value::is_c_safe(service);
    // The two checks come first and skip the resolver, leaving `found` null, yet they yield
    // ordinary resolver codes and so fail in the same way as a real lookup. An empty host or
    // service is passed as a null pointer, the resolver's form for "not given".
    int r = !whole ? EAI_NONAME
            : names_no_port(service)
                ? EAI_SERVICE
                : ::getaddrinfo(host.empty() ? nullptr : host.c_str(),
                                service.empty() ? nullptr : service.c_str(), &hints, &found);
    if (r != 0) {
        // EAI_SYSTEM says only that the reason is in errno; the other codes have their own text.
        throw Getaddrinfo(host, service, r == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(r));
    }
    // Frees the whole list on every way out, including an exception from of_platform or from
    // growing the vector. The strings and addresses put in the result are copies, so they outlive
    // it.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, ::freeaddrinfo);
    return detail::improve(
        [&] {
            std::vector<addr_info> out;
            for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
                // Maps a platform constant back to its enum ordinal by its position in the table:
                // AF_INET, equal to PF_INET, is found at 1, which is PF_INET_.
                auto index_of = [](const auto& values, int v) {
                    auto it = std::find(std::begin(values), std::end(values), v);
                    return it == std::end(values) ? 0 : static_cast<int>(it - std::begin(values));
                };
                // The resolver sets the canonical name on the first entry at most, and only when
                // AI_CANONNAME was asked for, so a null pointer is normal and becomes "".
                out.push_back(
                    addr_info{static_cast<socket_domain>(index_of(domain_values, a->ai_family)),
                              static_cast<socket_type>(index_of(type_values, a->ai_socktype)),
                              a->ai_protocol, of_platform(a->ai_addr, a->ai_addrlen, "getaddrinfo"),
                              a->ai_canonname == nullptr ? "" : a->ai_canonname});
            }
            return out;
        },
        [&] {
            std::vector<parenlib::Sexp::t> options;
            for (const getaddrinfo_option& o : opts) {
                options.push_back(parenlib::sexp_of(o));
            }
            return args{atom_r("host", host),
                        atom_r("service", service),
                        {"opts", parenlib::Sexp::list(std::move(options))}};
        });
}

name_info getnameinfo(const sockaddr& addr, const std::vector<getnameinfo_option>& opts) {
    return detail::improve(
        [&] {
            platform_addr a = to_platform(addr, "getnameinfo");
            int flags = 0;
            for (getnameinfo_option o : opts) {
                flags |= ni_values[static_cast<int>(o)];
            }
            char host[4096];
            char service[1024];
            // The resolver's code is dropped: each failure, including a name required by
            // NI_NAMEREQD but not found, is raised as Not_found. An address that can't be
            // converted fails earlier, in to_platform, with its own error.
            if (::getnameinfo(a.get(), a.len, host, sizeof host, service, sizeof service, flags) !=
                0) {
                throw parenlib::Not_found();
            }
            return name_info{host, service};
        },
        [&] {
            std::vector<parenlib::Sexp::t> options;
            for (getnameinfo_option o : opts) {
                options.push_back(parenlib::sexp_of(o));
            }
            return args{addr_r(addr), {"opts", parenlib::Sexp::list(std::move(options))}};
        });
}

void detail::register_socket_exceptions() {
    auto atom = [](const std::string& s) { return parenlib::Sexp::atom(s); };
    // One converter for each of the three strings Getaddrinfo carries, in the order host, service,
    // reason.
    parenlib::Exn_magic::register_n<Getaddrinfo>("plinth_unix.Getaddrinfo", atom, atom, atom);
}

}  // namespace plinth::Plinth_unix
