/*
 * Changes the process's ids and group list, and answers questions about users and groups from the
 * system's databases. The look-ups by name or id share `look_up`, which owns the buffer and has
 * the entry copied out before releasing it; the plain forms return nothing for an unknown key, and
 * the `_exn` forms turn that into an exception carrying the key. Reading the whole password
 * database uses the system's single shared position instead, so it has to run as rewind, read to
 * the end, close.
 */
#include "base/plinth/lib/os/process/unix_users.hpp"

#include <cerrno>
#include <mutex>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_unix {

// The conversion runs inside the wrapped call, here and in `setgid`, so an id that does not fit
// takes the same error path as a refusal by the system.
void setuid(int64_t uid) {
    detail::improve(
        [uid] { check_result(::setuid(System_value::of_int_exn<uid_t>(uid, "setuid")), "setuid"); },
        [uid] { return args{uid_r(uid)}; });
}

void setgid(int64_t gid) {
    detail::improve(
        [gid] { check_result(::setgid(System_value::of_int_exn<gid_t>(gid, "setgid")), "setgid"); },
        [gid] { return args{gid_r(gid)}; });
}

namespace {

// Copies the strings, because the pointers lead into storage that does not last: the local buffer
// of `look_up` or the static one of getpwent. The casts through uint32_t keep an id such as
// 4294967294 positive in the 64-bit field.
Passwd::t passwd_of(const struct passwd& p) {
    return {p.pw_name,
            p.pw_passwd,
            static_cast<uint32_t>(p.pw_uid),
            static_cast<uint32_t>(p.pw_gid),
            p.pw_gecos,
            p.pw_dir,
            p.pw_shell};
}

Group::t group_of(const struct group& g) {
    Group::t r{g.gr_name, g.gr_passwd, static_cast<uint32_t>(g.gr_gid), {}};
    for (char** m = g.gr_mem; m != nullptr && *m != nullptr; ++m) {
        r.mem.emplace_back(*m);
    }
    return r;
}

// One reentrant database look-up: `call(&entry, buf, len, &found)` answers an error number,
// ERANGE asking for a larger buffer. Nothing when there is no entry; other failures raise
// `Unix_error` "name".
template <typename Entry, typename R, typename Call, typename Convert>
std::optional<R> look_up(const char* name, Call&& call, Convert&& convert) {
    std::vector<char> buf(1024);
    for (;;) {
        Entry entry{};
        Entry* found = nullptr;
        const int err = call(&entry, buf.data(), buf.size(), &found);
        // Doubling from 1024 stops at 2^26 bytes (64 MiB), sixteen steps on; ERANGE at that size
        // falls through and is raised.
        if (err == ERANGE && buf.size() < (size_t{1} << 26)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // `found` is reset on each round, so it cannot be left over from a shorter buffer. The
        // conversion has to finish here, while `buf` still holds the strings.
        if (found != nullptr) {
            return convert(*found);
        }
        // The platform answers these when there is simply no such entry.
        if (err == 0 || err == ENOENT || err == ESRCH || err == EBADF || err == EPERM) {
            return std::nullopt;
        }
        unix_error(err, name, "");
    }
}

template <typename Exn, typename R, typename K>
R or_raise(std::optional<R> r, const K& key) {
    if (!r) {
        throw Exn(key);
    }
    return *std::move(r);
}

// Allocated once and never destroyed, so it stays usable while static objects are torn down at
// exit.
std::mutex& enumeration_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

}  // namespace

namespace Passwd {

parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

std::optional<t> getbyname(const std::string& name) {
    // A name holding a NUL names no user; cut, it could name another.
    if (!System_value::is_c_safe(name)) {
        return std::nullopt;
    }
    return look_up<struct passwd, t>(
        "getpwnam",
        [&](struct passwd* e, char* b, size_t n, struct passwd** f) {
            return ::getpwnam_r(name.c_str(), e, b, n, f);
        },
        passwd_of);
}
t getbyname_exn(const std::string& name) {
    return or_raise<Getbyname>(getbyname(name), name);
}

std::optional<t> getbyuid(int64_t uid) {
    // An id that uid_t cannot hold belongs to no user. Cast to 32 bits, 4294967296 would become 0
    // and find the superuser.
    const std::optional<uid_t> id = System_value::of_int<uid_t>(uid);
    if (!id) {
        return std::nullopt;
    }
    return look_up<struct passwd, t>(
        "getpwuid",
        [&](struct passwd* e, char* b, size_t n, struct passwd** f) {
            return ::getpwuid_r(*id, e, b, n, f);
        },
        passwd_of);
}
t getbyuid_exn(int64_t uid) {
    return or_raise<Getbyuid>(getbyuid(uid), uid);
}

void setpwent() {
    ::setpwent();
}

t getpwent_exn() {
    // A null from getpwent means the end or a failure, and only errno tells them apart, so a stale
    // value must be cleared first.
    errno = 0;
    const struct passwd* p = ::getpwent();
    if (p != nullptr) {
        return passwd_of(*p);
    }
    if (errno == 0 || errno == ENOENT) {
        throw parenlib::End_of_file();
    }
    raise_errno("getpwent");
}

std::optional<t> getpwent() {
    try {
        return getpwent_exn();
    } catch (const parenlib::End_of_file&) {
        return std::nullopt;
    } catch (const Unix_error&) {
        return std::nullopt;
    }
}

void endpwent() {
    ::endpwent();
}

std::vector<t> getpwents() {
    // Declared first and so released last: the closing `endpwent` still runs under the lock and
    // cannot cut off another thread's `getpwents`.
    std::lock_guard lock(enumeration_mutex());
    setpwent();
    return Exn::protect(
        [] {
            std::vector<t> all;
            for (;;) {
                try {
                    // The raising form lets a database error leave the function; with `getpwent`
                    // it would look like the end and give a short list.
                    all.push_back(getpwent_exn());
                } catch (const parenlib::End_of_file&) {
                    return all;
                }
            }
        },
        [] { endpwent(); });
}

}  // namespace Passwd

namespace Group {

parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}

std::optional<t> getbyname(const std::string& name) {
    // A name holding a NUL names no group; cut, it could name another.
    if (!System_value::is_c_safe(name)) {
        return std::nullopt;
    }
    return look_up<struct group, t>(
        "getgrnam",
        [&](struct group* e, char* b, size_t n, struct group** f) {
            return ::getgrnam_r(name.c_str(), e, b, n, f);
        },
        group_of);
}
t getbyname_exn(const std::string& name) {
    return or_raise<Getbyname>(getbyname(name), name);
}

std::optional<t> getbygid(int64_t gid) {
    // As with user ids, 4294967296 must not turn into group 0.
    const std::optional<gid_t> id = System_value::of_int<gid_t>(gid);
    if (!id) {
        return std::nullopt;
    }
    return look_up<struct group, t>(
        "getgrgid",
        [&](struct group* e, char* b, size_t n, struct group** f) {
            return ::getgrgid_r(*id, e, b, n, f);
        },
        group_of);
}
t getbygid_exn(int64_t gid) {
    return or_raise<Getbygid>(getbygid(gid), gid);
}

}  // namespace Group

std::string getlogin() {
    // Goes by the real user id, not the effective one, and does not consult the terminal's login
    // record.
    std::optional<Passwd::t> me = Passwd::getbyuid(::getuid());
    if (!me) {
        throw parenlib::Not_found();
    }
    return me->name;
}

std::vector<int64_t> getgrouplist(const std::string& user, int64_t group) {
    const gid_t id = System_value::of_int_exn<gid_t>(group, "getgrouplist");
    // Grows to what the system asks for, so no user has too many groups.
    std::vector<gid_t> ids(64);
    // Run for its check alone; the loop takes the pointer from `user` itself.
    System_value::c_string(user, "getgrouplist");
    for (;;) {
        // `n` goes in as the room offered and comes back as the number of groups. For a user in
        // 100 groups the first round offers 64, gets -1 with `n` = 100 and resizes; the second
        // fits.
        int n = static_cast<int>(ids.size());
        const int r = ::getgrouplist(user.c_str(), id, ids.data(), &n);
        if (r != -1) {
            std::vector<int64_t> out;
            out.reserve(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                out.push_back(static_cast<uint32_t>(ids[static_cast<size_t>(i)]));
            }
            return out;
        }
        // A -1 without a larger count is not about room; raising here keeps the loop from
        // repeating the same call for ever.
        if (n <= static_cast<int>(ids.size())) {
            raise_errno("getgrouplist");
        }
        ids.resize(static_cast<size_t>(n));
    }
}

void initgroups(const std::string& user, int64_t group) {
    const char* name = System_value::c_string(user, "initgroups");
    const gid_t id = System_value::of_int_exn<gid_t>(group, "initgroups");
    check_result(::initgroups(name, id), "initgroups");
}

// Gives each exception its printed name and the converter for its key. The two `Getbyname` classes
// are distinct types, so each has its own registration.
void detail::register_user_exceptions() {
    namespace M = parenlib::Exn_magic;
    M::register1<Passwd::Getbyname>("plinth_unix.Passwd.Getbyname", parenlib::Conv::sexp_of_string);
    // The id asked for may lie past the native int: written in 64 bits.
    M::register1<Passwd::Getbyuid>("plinth_unix.Passwd.Getbyuid", parenlib::Conv::sexp_of_int64);
    M::register1<Group::Getbyname>("plinth_unix.Group.Getbyname", parenlib::Conv::sexp_of_string);
    M::register1<Group::Getbygid>("plinth_unix.Group.Getbygid", parenlib::Conv::sexp_of_int64);
}

}  // namespace plinth::Plinth_unix
