/*
 * Looks up users, groups and the login name and expands words by handing the layer's functions to
 * Jobs::named, which gives the result back as a deferred value. The plain lookups give an
 * optional, while the _exn forms let the layer's exception reach the caller's monitor. Reading a
 * record from an S-expression uses the layer's declaration with its location replaced, so a
 * failure names the type as callers here know it.
 */
#include "concurrency/unix/syscalls/unix_users.hpp"

#include <string_view>

#include "base/sexp/core/conv.hpp"
#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Unix_syscalls {

namespace Unix = plinth::Plinth_unix;

namespace {
// The layer's declaration of record R, its failures located at `location`.
template <typename R>
constexpr auto located(std::string_view location) {
    // The location is changed on a local copy, so the layer's own declaration keeps its own.
    auto d = describe(parenlib::tag<R>{});
    d.location = location;
    return d;
}
}  // namespace

namespace Passwd {
parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    // Built at compile time and kept for the whole program, so no call builds it again.
    static constexpr auto declaration = located<t>("unix_syscalls.Passwd.t");
    return declaration.of_sexp(s);
}
Deferred::t<std::optional<t>> getbyname(const std::string& name) {
    return Jobs::named("getbyname", Unix::Passwd::getbyname, name);
}
Deferred::t<t> getbyname_exn(const std::string& name) {
    return Jobs::named("getbyname", Unix::Passwd::getbyname_exn, name);
}
Deferred::t<std::optional<t>> getbyuid(int64_t uid) {
    return Jobs::named("getbyuid", Unix::Passwd::getbyuid, uid);
}
Deferred::t<t> getbyuid_exn(int64_t uid) {
    return Jobs::named("getbyuid", Unix::Passwd::getbyuid_exn, uid);
}
}  // namespace Passwd

namespace Group {
parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    static constexpr auto declaration = located<t>("unix_syscalls.Group.t");
    return declaration.of_sexp(s);
}
Deferred::t<std::optional<t>> getbyname(const std::string& name) {
    return Jobs::named("getbyname", Unix::Group::getbyname, name);
}
Deferred::t<t> getbyname_exn(const std::string& name) {
    return Jobs::named("getbyname_exn", Unix::Group::getbyname_exn, name);
}
Deferred::t<std::optional<t>> getbygid(int64_t gid) {
    return Jobs::named("getbygid", Unix::Group::getbygid, gid);
}
Deferred::t<t> getbygid_exn(int64_t gid) {
    return Jobs::named("getbygid_exn", Unix::Group::getbygid_exn, gid);
}
}  // namespace Group

Deferred::t<std::string> getlogin() {
    return Jobs::named("getlogin", Unix::getlogin);
}

Deferred::t<std::vector<std::string>> wordexp(const std::string& text, wordexp_options o) {
    // The text and the flags are copied into the job, so the caller's string may be gone before
    // the helper thread runs.
    return Jobs::named("wordexp", Unix::wordexp, text, o.flags);
}

}  // namespace nimbic::Unix_syscalls
