#pragma once

// Users and groups: the process's ids, the password and group databases, the login name and
// the groups of a user.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/record.hpp"

namespace plinth::Plinth_unix {

// `Unix_error` "setuid" with ((uid N)); "setgid" with ((gid N)).
void setuid(int64_t uid);
void setgid(int64_t gid);

namespace Passwd {
struct t {
    std::string name;
    std::string passwd;
    int64_t uid = 0;
    int64_t gid = 0;
    std::string gecos;
    std::string dir;
    std::string shell;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("plinth_unix.Passwd.t", field("name", &t::name),
                               field("passwd", &t::passwd), field("uid", &t::uid),
                               field("gid", &t::gid), field("gecos", &t::gecos),
                               field("dir", &t::dir), field("shell", &t::shell));
}
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

class Getbyname : public parenlib::Exn_magic::exn<Getbyname, std::string> {
    using exn::exn;
};
class Getbyuid : public parenlib::Exn_magic::exn<Getbyuid, int64_t> {
    using exn::exn;
};
std::optional<t> getbyname(const std::string& name);
t getbyname_exn(const std::string& name);
std::optional<t> getbyuid(int64_t uid);
t getbyuid_exn(int64_t uid);

// The enumeration primitives share one process-wide position and are not serialised.
void setpwent();
// `End_of_file` at the end; `Unix_error` "getpwent" on a database error.
t getpwent_exn();
// Nothing at the end and on any error.
std::optional<t> getpwent();
void endpwent();
// Every entry in the database's order; whole enumerations are serialised, and the database is
// left closed.
std::vector<t> getpwents();
}  // namespace Passwd

namespace Group {
struct t {
    std::string name;
    std::string passwd;
    int64_t gid = 0;
    std::vector<std::string> mem;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("plinth_unix.Group.t", field("name", &t::name),
                               field("passwd", &t::passwd), field("gid", &t::gid),
                               field("mem", &t::mem));
}
parenlib::Sexp::t sexp_of_t(const t& r);

class Getbyname : public parenlib::Exn_magic::exn<Getbyname, std::string> {
    using exn::exn;
};
class Getbygid : public parenlib::Exn_magic::exn<Getbygid, int64_t> {
    using exn::exn;
};
std::optional<t> getbyname(const std::string& name);
t getbyname_exn(const std::string& name);
std::optional<t> getbygid(int64_t gid);
t getbygid_exn(int64_t gid);
}  // namespace Group

// The login name of the real user; Not_found when it has no password entry.
std::string getlogin();
// The groups of `user`, `group` included, as the system orders them. `Unix_error`
// "getgrouplist".
std::vector<int64_t> getgrouplist(const std::string& user, int64_t group);
// `Unix_error` "initgroups".
void initgroups(const std::string& user, int64_t group);

namespace detail {
void register_user_exceptions();
}  // namespace detail

}  // namespace plinth::Plinth_unix
