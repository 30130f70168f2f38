/*
 * Checks lookups in the user and group databases, shell-like word expansion, and the s-expression
 * forms of the two record types. The lookups and expansions run as asynchronous steps whose
 * results are reduced to short text, with raised errors shown as text too. A plain lookup gives an
 * empty optional for a missing entry, while its _exn form raises an error naming the lookup and
 * the key. The expected values assume a host where user 0, group 0 and the login name are all
 * root.
 */
#include "concurrency/unix/syscalls/unix_users.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

namespace U = Unix_syscalls;
namespace Sexp = parenlib::Sexp;
using test::shown;

// Works for both record types because each has a name and a gid; a missing entry becomes "none".
template <typename T>
std::string found(const std::optional<T>& r) {
    return r ? "(" + r->name + " " + std::to_string(r->gid) + ")" : "none";
}
// The brackets make word boundaries visible: two words give [a][b], one word with a space would
// give [a b], and an empty list gives an empty string.
std::string words(const std::vector<std::string>& ws) {
    std::string out;
    for (const std::string& w : ws) {
        out += "[" + w + "]";
    }
    return out;
}

TEST(UnixUsers, LooksUpTheDatabasesOnHelperThreads) {
    test::expect_steps({
        {"getbyname of a missing user",
         [] { return Deferred::map(U::Passwd::getbyname("no-such-user-q"), found<U::Passwd::t>); },
         "none"},
        {"getbyname_exn of a missing user",
         [] {
             return shown<U::Passwd::t>([] { return U::Passwd::getbyname_exn("no-such-user-q"); },
                                        [](const U::Passwd::t& p) { return p.name; });
         },
         "raised: (plinth_unix.Passwd.Getbyname no-such-user-q)"},
        {"getbyuid of the superuser",
         [] {
             return Deferred::map(U::Passwd::getbyuid_exn(0), [](const U::Passwd::t& p) {
                 return p.name + " " + std::to_string(p.uid);
             });
         },
         "root 0"},
        {"getbyuid of a missing id",
         [] { return Deferred::map(U::Passwd::getbyuid(987654), found<U::Passwd::t>); }, "none"},
        {"group by gid", [] { return Deferred::map(U::Group::getbygid(0), found<U::Group::t>); },
         "(root 0)"},
        {"group by name",
         [] {
             // The _exn form returns a bare record, so it is wrapped in an optional to reuse
             // found.
             return Deferred::map(U::Group::getbyname_exn("root"),
                                  [](const U::Group::t& g) { return found(std::optional(g)); });
         },
         "(root 0)"},
        {"getbygid_exn of a missing id",
         [] {
             return shown<U::Group::t>([] { return U::Group::getbygid_exn(987654); },
                                       [](const U::Group::t& g) { return g.name; });
         },
         "raised: (plinth_unix.Group.Getbygid 987654)"},
        {"getlogin", [] { return U::getlogin(); }, "root"},
        {"wordexp splits words", [] { return Deferred::map(U::wordexp("a  b"), words); }, "[a][b]"},
        {"wordexp of an undefined variable",
         [] {
             return shown<std::vector<std::string>>(
                 [] {
                     // Without Undef, wordexp expands an undefined variable to nothing and raises
                     // no error. Naming flags here replaces the default set, so Undef is the only
                     // one in force.
                     return U::wordexp("$NO_SUCH_VARIABLE_Q",
                                       {.flags = {U::Wordexp_flags::flag::Undef}});
                 },
                 words);
         },
         "raised: (Failure\"wordexp: undefined shell variable\")"},
        {"wordexp refuses command substitution by default",
         [] {
             // No flags are given, so the default set applies, and it forbids running commands.
             // The next step passes an empty set, which lifts the ban, and the output "x y" is
             // then split into two words.
             return shown<std::vector<std::string>>([] { return U::wordexp("$(echo x)"); }, words);
         },
         "raised: (Failure\"wordexp: unwanted command substitution\")"},
        {"wordexp substitutes commands when asked",
         [] { return Deferred::map(U::wordexp("$(echo x y)", {.flags = {}}), words); }, "[x][y]"},
    });
}

TEST(UnixUsers, RecordsHaveTheirFormsAndFields) {
    U::Group::t g{.name = "g", .passwd = "x", .gid = 7, .mem = {}};
    // The compact form puts spaces only between neighbouring atoms, and the empty member list is
    // still written, as mem().
    EXPECT_EQ(Sexp::to_string_mach(U::Group::sexp_of_t(g)), "((name g)(passwd x)(gid 7)(mem()))");
    EXPECT_EQ(U::Group::t_of_sexp(U::Group::sexp_of_t(g)), g);
    // The names must come in the order in which the record declares its fields.
    EXPECT_EQ(U::Passwd::Fields::field_names(),
              (std::vector<std::string>{"name", "passwd", "uid", "gid", "gecos", "dir", "shell"}));
    EXPECT_EQ(U::Group::Fields::field_names(),
              (std::vector<std::string>{"name", "passwd", "gid", "mem"}));
    // The uid and gid differ, so a conversion that swapped them would not compare equal.
    U::Passwd::t p{
        .name = "n", .passwd = "x", .uid = 1, .gid = 2, .gecos = "N", .dir = "/h", .shell = "/s"};
    EXPECT_EQ(U::Passwd::t_of_sexp(U::Passwd::sexp_of_t(p)), p);
    // Six of the seven fields are given and shell is left out, so the conversion must raise. Only
    // the start of the message is compared, which names the converter.
    auto missing = parenlib::test::catch_conv([] {
        U::Passwd::t_of_sexp(
            Sexp::of_string("((name n)(passwd x)(uid 1)(gid 2)(gecos N)(dir /h))"));
    });
    EXPECT_TRUE(missing.message.starts_with("unix_syscalls.Passwd.t_of_sexp")) << missing.message;
    // Only name is given here; passwd, gid and mem are absent.
    auto extra =
        parenlib::test::catch_conv([] { U::Group::t_of_sexp(Sexp::of_string("((name g))")); });
    EXPECT_TRUE(extra.message.starts_with("unix_syscalls.Group.t_of_sexp")) << extra.message;
}

}  // namespace
}  // namespace nimbic
