#pragma once

// Sockets and socket addresses, and the protocol-independent resolver calls. Sockets are
// created close-on-exec; a port outside 0..65535 is refused with EINVAL, never truncated.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix {

// Constructors carry a trailing underscore where the platform defines their names as macros;
// their S-expression names are the platform's.
enum class socket_domain { PF_UNIX_, PF_INET_, PF_INET6_ };
constexpr auto describe(parenlib::tag<socket_domain>) {
    return parenlib::enumeration<socket_domain>("plinth_unix.socket_domain", "PF_UNIX", "PF_INET",
                                                "PF_INET6");
}
enum class socket_type { SOCK_STREAM_, SOCK_DGRAM_, SOCK_RAW_, SOCK_SEQPACKET_ };
constexpr auto describe(parenlib::tag<socket_type>) {
    return parenlib::enumeration<socket_type>("plinth_unix.socket_type", "SOCK_STREAM",
                                              "SOCK_DGRAM", "SOCK_RAW", "SOCK_SEQPACKET");
}
enum class shutdown_command { SHUTDOWN_RECEIVE, SHUTDOWN_SEND, SHUTDOWN_ALL };
constexpr auto describe(parenlib::tag<shutdown_command>) {
    return parenlib::enumeration<shutdown_command>(
        "plinth_unix.shutdown_command", "SHUTDOWN_RECEIVE", "SHUTDOWN_SEND", "SHUTDOWN_ALL");
}
enum class msg_flag { MSG_OOB_, MSG_DONTROUTE_, MSG_PEEK_ };
constexpr auto describe(parenlib::tag<msg_flag>) {
    return parenlib::enumeration<msg_flag>("plinth_unix.msg_flag", "MSG_OOB", "MSG_DONTROUTE",
                                           "MSG_PEEK");
}

// A socket address: a local socket's path, or an internet address and a port.
struct ADDR_UNIX {
    std::string path;
    bool operator==(const ADDR_UNIX&) const = default;
};
struct ADDR_INET {
    Inet_addr::t addr = Inet_addr::bind_any();
    int64_t port = 0;
    bool operator==(const ADDR_INET&) const = default;
};
using sockaddr = std::variant<ADDR_UNIX, ADDR_INET>;
// (ADDR_UNIX path) or (ADDR_INET 127.0.0.1 8080). The reader takes numeric addresses only.
parenlib::Sexp::t sexp_of_sockaddr(const sockaddr& a);
sockaddr sockaddr_of_sexp(const parenlib::Sexp::t& s);
// The argument of a failed call with an address: (addr A).
arg addr_r(const sockaddr& a);
// PF_UNIX, PF_INET6 for a 16-byte internet address, else PF_INET.
socket_domain domain_of_sockaddr(const sockaddr& a);
// ADDR_INET of the numeric text or of the first address of the named host.
sockaddr get_sockaddr(const std::string& name, int64_t port);

File_descr::t socket(socket_domain domain, socket_type kind, int64_t protocol);
std::pair<File_descr::t, File_descr::t> socketpair(socket_domain domain, socket_type kind,
                                                   int64_t protocol);
// The new connection (close-on-exec) and the peer's address; a local peer's path is "".
std::pair<File_descr::t, sockaddr> accept(File_descr::t fd);
void bind(File_descr::t fd, const sockaddr& addr);
void connect(File_descr::t fd, const sockaddr& addr);
void listen(File_descr::t fd, int64_t max);
// A socket that is not connected is no failure.
void shutdown(File_descr::t fd, shutdown_command mode);
sockaddr getsockname(File_descr::t fd);
sockaddr getpeername(File_descr::t fd);
// At most 16384 bytes a call, into or from buf[pos .. pos + len); a bad slice raises
// Invalid_argument "Unix.recv" (and so on) before any call.
int64_t recv(File_descr::t fd, std::string& buf, int64_t pos, int64_t len,
             const std::vector<msg_flag>& mode);
std::pair<int64_t, sockaddr> recvfrom(File_descr::t fd, std::string& buf, int64_t pos, int64_t len,
                                      const std::vector<msg_flag>& mode);
int64_t send(File_descr::t fd, std::string_view buf, int64_t pos, int64_t len,
             const std::vector<msg_flag>& mode);
int64_t sendto(File_descr::t fd, std::string_view buf, int64_t pos, int64_t len,
               const std::vector<msg_flag>& mode, const sockaddr& addr);

// ---- resolution ----

struct AI_FAMILY {
    socket_domain domain;
};
struct AI_SOCKTYPE {
    socket_type kind;
};
struct AI_PROTOCOL {
    int64_t protocol;
};
struct AI_NUMERICHOST_ {};
struct AI_CANONNAME_ {};
struct AI_PASSIVE_ {};
using getaddrinfo_option =
    std::variant<AI_FAMILY, AI_SOCKTYPE, AI_PROTOCOL, AI_NUMERICHOST_, AI_CANONNAME_, AI_PASSIVE_>;
constexpr auto describe(parenlib::tag<getaddrinfo_option>) {
    using parenlib::case_;
    return parenlib::variant<getaddrinfo_option>(
        "plinth_unix.getaddrinfo_option", case_<AI_FAMILY>("AI_FAMILY", &AI_FAMILY::domain),
        case_<AI_SOCKTYPE>("AI_SOCKTYPE", &AI_SOCKTYPE::kind),
        case_<AI_PROTOCOL>("AI_PROTOCOL", &AI_PROTOCOL::protocol),
        case_<AI_NUMERICHOST_>("AI_NUMERICHOST"), case_<AI_CANONNAME_>("AI_CANONNAME"),
        case_<AI_PASSIVE_>("AI_PASSIVE"));
}

struct sockaddr_conv {
    static parenlib::Sexp::t sexp_of(const sockaddr& a) { return sexp_of_sockaddr(a); }
    static sockaddr of_sexp(const parenlib::Sexp::t& s) { return sockaddr_of_sexp(s); }
};
struct addr_info {
    socket_domain ai_family = socket_domain::PF_UNIX_;
    socket_type ai_socktype = socket_type::SOCK_STREAM_;
    int64_t ai_protocol = 0;
    sockaddr ai_addr;
    std::string ai_canonname;
    bool operator==(const addr_info&) const = default;
};
constexpr auto describe(parenlib::tag<addr_info>) {
    using parenlib::field;
    return parenlib::record<addr_info>("plinth_unix.addr_info",
                                       field("ai_family", &addr_info::ai_family),
                                       field("ai_socktype", &addr_info::ai_socktype),
                                       field("ai_protocol", &addr_info::ai_protocol),
                                       field("ai_addr", &addr_info::ai_addr).conv<sockaddr_conv>(),
                                       field("ai_canonname", &addr_info::ai_canonname));
}

enum class getnameinfo_option {
    NI_NOFQDN_,
    NI_NUMERICHOST_,
    NI_NAMEREQD_,
    NI_NUMERICSERV_,
    NI_DGRAM_
};
constexpr auto describe(parenlib::tag<getnameinfo_option>) {
    return parenlib::enumeration<getnameinfo_option>("plinth_unix.getnameinfo_option", "NI_NOFQDN",
                                                     "NI_NUMERICHOST", "NI_NAMEREQD",
                                                     "NI_NUMERICSERV", "NI_DGRAM");
}
struct name_info {
    std::string ni_hostname;
    std::string ni_service;
    bool operator==(const name_info&) const = default;
};
constexpr auto describe(parenlib::tag<name_info>) {
    using parenlib::field;
    return parenlib::record<name_info>("plinth_unix.name_info",
                                       field("ni_hostname", &name_info::ni_hostname),
                                       field("ni_service", &name_info::ni_service));
}

// A resolver failure of `getaddrinfo`: host, service and the resolver's reason.
class Getaddrinfo
    : public parenlib::Exn_magic::exn<Getaddrinfo, std::string, std::string, std::string> {
    using exn::exn;
};

// The addresses of `host` (a name or numeric text; "" for none) and `service` (a name or a
// port number; "" for none), in the resolver's order. A resolver failure raises Getaddrinfo.
std::vector<addr_info> getaddrinfo(const std::string& host, const std::string& service,
                                   const std::vector<getaddrinfo_option>& opts);
// The names of an address; Not_found when the resolver fails.
name_info getnameinfo(const sockaddr& addr, const std::vector<getnameinfo_option>& opts);

namespace detail {
void register_socket_exceptions();
}  // namespace detail

}  // namespace plinth::Plinth_unix
