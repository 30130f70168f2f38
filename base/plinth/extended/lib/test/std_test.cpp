/*
 * Checks at compile time which entity each tested name in plinth_extended::Std resolves to,
 * comparing functions by address and types by identity, so a wrong resolution stops the build. A
 * probe namespace then shows that certain package members stay out of the umbrella. The runtime
 * tests call a few merged functions, then start this same binary again as a child with a reduced
 * environment. The child runs the StdStartupChild suite, and the parent judges it by its exit
 * status and captured output.
 */
#include "base/plinth/extended/lib/std.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/containers/crit_bit.hpp"
#include "base/plinth/extended/lib/containers/generic.hpp"
#include "base/plinth/extended/lib/containers/patience_diff.hpp"
#include "base/plinth/extended/lib/core/extended_monad.hpp"
#include "base/plinth/extended/lib/core/selector.hpp"
#include "base/plinth/extended/lib/core/type.hpp"
#include "base/plinth/extended/lib/core/uuid.hpp"
#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/extended/lib/system/bench/malloc.hpp"

namespace {

namespace Std = plinth_extended::Std;
namespace Ext = plinth_extended;

// Whether two names denote one entity.
template <auto P>
struct std_entity {};
// The address is itself the template argument, so the two std_entity types match just when both
// pointers name the same function. Pointers of different types compare unequal rather than failing
// to compile. Since auto must deduce from one function, an overloaded name with no unique match is
// a compile error, and templates are given their full arguments, with the function pointer aliases
// below standing in for callables.
template <auto P, auto Q>
constexpr bool std_same = std::is_same_v<std_entity<P>, std_entity<Q>>;

using std_pred = bool (*)(const int64_t&);
using std_key = int64_t (*)(const int64_t&);
using std_eq = bool (*)(const int64_t&, const int64_t&);
using std_cmp = int (*)(const int64_t&, const int64_t&);
using std_step = int64_t (*)(int64_t, int64_t, const int64_t&);

// A merged module: the base's members, and the extension's, which win a shared name.
static_assert(
    std_same<&Std::List::map<int64_t, std_key>, &plinth::Plinth_list::map<int64_t, std_key>>);
static_assert(std_same<&Std::List::set_diff<int64_t>, &Ext::Extended_list::set_diff<int64_t>>);
static_assert(std_same<&Std::List::classify<int64_t, std_key, std_eq>,
                       &Ext::Extended_list::classify<int64_t, std_key, std_eq>>);
static_assert(std_same<&Std::List::take_while<int64_t, std_pred>,
                       &Ext::Extended_list::take_while<int64_t, std_pred>>);
static_assert(
    std_same<&Std::List::equal<int64_t, std_eq>, &Ext::Extended_list::equal<int64_t, std_eq>>);
static_assert(std_same<&Std::List::compare<int64_t, std_cmp>,
                       &Ext::Extended_list::compare<int64_t, std_cmp>>);
static_assert(std::is_same_v<Std::List::t<int64_t>, std::vector<int64_t>>);
static_assert(std_same<&Std::Array::foldi<int64_t, int64_t, std_step>,
                       &Ext::Extended_array::foldi<int64_t, int64_t, std_step>>);
static_assert(std_same<&Std::Array::length<int64_t>, &plinth::Plinth_array::length<int64_t>>);
static_assert(std_same<&Std::Float::to_string_hum, &Ext::Extended_float::to_string_hum>);
static_assert(std_same<&Std::Exn::to_string, &Ext::Extended_exn::to_string>);
static_assert(std_same<&Std::Unix::fork_exec, &Ext::Extended_unix::fork_exec>);
static_assert(std_same<&Std::Unix::strptime, &Ext::Extended_unix::strptime>);
static_assert(std::is_same_v<Std::Unix::Env::t, Ext::Extended_unix::Env::t>);
static_assert(std::is_same_v<Std::Sys::stat_options, Ext::Extended_sys::stat_options>);
static_assert(std_same<&Std::String::squeeze, &Ext::Extended_string::squeeze>);

// Names both sides of a merged module declare in some form, as a caller writes them: each is
// one entity, whatever the argument's form.
using std_sexp = Std::Sexp::t;
static_assert(std_same<&Std::Sexp::size, &parenlib::Sexp::size>);
static_assert(std::is_same_v<decltype(Std::Sexp::size(std::declval<std_sexp>())),
                             std::pair<int64_t, int64_t>>);
static_assert(std_same<&Std::Sexp::atom, &Ext::Extended_sexp::atom>);
static_assert(
    std::is_same_v<decltype(Std::Sexp::atom(std::declval<std::string_view>())), std_sexp>);
static_assert(std::is_same_v<decltype(Std::Sexp::atom(std::declval<std::string>())), std_sexp>);
// A literal is neither a std::string nor a string_view, so two equally good overloads taking those
// would make this call ambiguous. Compiling at all is part of the check.
static_assert(std::is_same_v<decltype(Std::Sexp::atom("x")), std_sexp>);
static_assert(std_same<&Std::Sexp::list, &Ext::Extended_sexp::list>);
static_assert(
    std::is_same_v<decltype(Std::Sexp::list(std::declval<std::vector<std_sexp>>())), std_sexp>);
// A braced list has no type of its own, so this too fails to compile if merging left competing
// overloads. The operand of decltype is never evaluated, which is why declval may be used here.
static_assert(std::is_same_v<decltype(Std::Sexp::list({std::declval<std_sexp>()})), std_sexp>);
// Together with the earlier check against Extended_sys, this makes stat_options one type under all
// three names, so a value built through one is accepted wherever another is expected.
static_assert(std::is_same_v<Std::Sys::stat_options, plinth::Plinth_sys::stat_options>);
// Unevaluated, so the file system is not touched; what is tested is that the call accepts the
// umbrella's options type and returns the base's answer type.
static_assert(std::is_same_v<decltype(Std::Sys::file_exists(
                                 "/", Std::Sys::stat_options{.follow_symlinks = false})),
                             plinth::Plinth_sys::answer>);
static_assert(std::is_same_v<
              decltype(Std::Sys::file_size("/", Std::Sys::stat_options{.follow_symlinks = false})),
              std::optional<int64_t>>);
static_assert(std::is_same_v<Std::Unix::Env::pairs, plinth::Plinth_unix::Env::pairs>);
static_assert(std::is_same_v<Std::Unix::Env::Replace, plinth::Plinth_unix::Env::Replace>);
static_assert(std::is_same_v<Std::Unix::Env::Extend, plinth::Plinth_unix::Env::Extend>);
static_assert(std_same<&Std::Unix::Env::get, &Ext::Extended_unix::Env::get>);

// `Date.format` takes the pattern first; the `Date` inside `Time` keeps the base umbrella's.
static_assert(std_same<&Std::Date::format, &Ext::Extended_time::Date_ext::format>);
// A function pointer carries no default arguments, so the options must be listed here even if
// callers may omit them. The order pinned is pattern, date, options.
static_assert(std::is_invocable_r_v<std::string, decltype(&Std::Date::format), std::string,
                                    plinth::Date::t, Ext::Extended_time::Date_ext::format_options>);
// The two Date modules take their arguments in opposite orders: here the date comes first and the
// pattern second, so swapping one module for the other would break callers.
static_assert(std_same<&Std::Time::Date::format, &plinth::Std::Time::Date::format>);
static_assert(std::is_invocable_r_v<std::string, decltype(&Std::Time::Date::format),
                                    plinth::Date::t, std::string>);
static_assert(
    std_same<&Std::Time::Span_ext::to_string_hum, &Ext::Extended_time::Span_ext::to_string_hum>);
static_assert(std_same<&Std::Time::Date_ext::format, &Ext::Extended_time::Date_ext::format>);
static_assert(std::is_same_v<Std::Time::Span::t, plinth::Span::t>);
static_assert(std_same<&Std::Time::Span::to_string, &plinth::Span::to_string>);

// Whole modules, and the base umbrella behind every name the namespace leaves alone.
static_assert(std::is_same_v<Std::Bitarray::t, Ext::Bitarray::t>);
static_assert(std_same<&Std::run_main, &Ext::Extended_common::run_main>);
static_assert(std::is_same_v<Std::Command::t, plinth::Std::Command::t>);
static_assert(std::is_same_v<Std::Option::t<int64_t>, plinth::Std::Option::t<int64_t>>);

// The package members that are not entries. A name the umbrella offered would make the
// probe's name ambiguous, and this file would not compile.
namespace std_probe {
namespace fallback {
struct Crit_bit {};
struct Generic {};
struct Patience_diff {};
struct Selector {};
struct Type {};
struct Uuid {};
struct Extended_monad {};
struct Malloc {};
struct Extended_list {};
}  // namespace fallback
using namespace plinth_extended::Std;
using namespace fallback;
}  // namespace std_probe
// Qualified lookup finds no such name declared in std_probe itself, so it searches both nominated
// namespaces. Getting the fallback type back means the umbrella contributed nothing under that
// name.
static_assert(std::is_same_v<std_probe::Crit_bit, std_probe::fallback::Crit_bit>);
static_assert(std::is_same_v<std_probe::Generic, std_probe::fallback::Generic>);
static_assert(std::is_same_v<std_probe::Patience_diff, std_probe::fallback::Patience_diff>);
static_assert(std::is_same_v<std_probe::Selector, std_probe::fallback::Selector>);
static_assert(std::is_same_v<std_probe::Type, std_probe::fallback::Type>);
static_assert(std::is_same_v<std_probe::Uuid, std_probe::fallback::Uuid>);
static_assert(std::is_same_v<std_probe::Extended_monad, std_probe::fallback::Extended_monad>);
static_assert(std::is_same_v<std_probe::Malloc, std_probe::fallback::Malloc>);
// Extended_list needs no alias in std_members below, as the asserts above already use it from
// plinth_extended. The aliases there show that the other probed names do exist in the package, so
// their absence from the umbrella is not just a misspelling.
static_assert(std::is_same_v<std_probe::Extended_list, std_probe::fallback::Extended_list>);
namespace std_members {
namespace Crit_bit = plinth_extended::Crit_bit;
namespace Generic = plinth_extended::Generic;
namespace Patience_diff = plinth_extended::Patience_diff;
namespace Selector = plinth_extended::Selector;
namespace Type = plinth_extended::Type;
namespace Uuid = plinth_extended::Uuid;
namespace Extended_monad = plinth_extended::Extended_monad;
namespace Malloc = plinth_extended::Malloc;
}  // namespace std_members

TEST(Std, MergedModulesCallThroughTheUmbrella) {
    const std::vector<int64_t> l = {1, 2, 3, 4, 5};
    EXPECT_EQ(Std::List::take_while(l, [](int64_t x) { return x < 3; }),
              (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Std::List::set_diff(l, std::vector<int64_t>{2, 4}), (std::vector<int64_t>{1, 3, 5}));
    EXPECT_EQ(Std::List::map(l, [](int64_t x) { return x * 2; }),
              (std::vector<int64_t>{2, 4, 6, 8, 10}));
    // The callback receives index, accumulator, element. Indexes start at 0, so the sum is 0*1 +
    // 1*2 + 2*3 + 3*4 + 4*5 = 40.
    EXPECT_EQ(Std::Array::foldi(int64_t{0}, l,
                                [](int64_t i, int64_t acc, int64_t x) { return acc + i * x; }),
              40);
    // 3723.5 seconds is 1 hour (3600), 2 minutes (120) and 3.5 seconds.
    EXPECT_EQ(Std::Time::Span_ext::to_string_hum(3723.5), "1:02:03.500");
}

// Run in a child without TZ, TERM or a terminal; its main has initialised the whole
// extension before this runs.
TEST(StdStartupChild, ExtensionIsInitialised) {
    // A repeat call, since main has already initialised the extension; it must leave the state
    // checked below intact.
    plinth_extended::init();
    // One day past the epoch, a date for which the pair (1, 2) is expected back swapped.
    const plinth::Date::t epoch_next = plinth::Date::of_string("1970-01-02");
    EXPECT_EQ(Std::Alternating_primary_backup_assignment::select(epoch_next, 1, 2),
              std::make_pair(2, 1));
    // The extension table orders a header before its source.
    EXPECT_LT(Std::Filename::compare("x.h", "x.c"), 0);
    EXPECT_EQ(Std::Loggers::stderr_logger().get_lev(), Std::Syslog::lev::NOTICE);
}

TEST(StdStartup, InitialisesWithoutTzOrTerminal) {
    Std::Unix::Env::pairs vars;
    // environ is an array of NAME=value strings ended by a null pointer.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Cuts at the first '=', so a value may contain more of them: "A=b=c" gives the name A and
        // the value b=c.
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "TZ" && name != "TERM") {
            vars.emplace_back(name, entry.substr(name.size() + 1));
        }
    }
    // Replace makes vars the child's whole environment, so TZ and TERM are really absent rather
    // than inherited. The filter does not match this test's own suite, StdStartup, which keeps the
    // child from spawning further children.
    const auto result =
        Std::Process::run("/proc/self/exe", {"--gtest_filter=StdStartupChild.*"},
                          {.env = Std::Unix::Env::Replace{vars}, .tail_len = 1 << 16});
    EXPECT_EQ(Std::Process::Status::to_string(result.status), "exited with code 0")
        << result.stdout_tail << result.stderr_tail;
    // A zero exit code is not enough, because a filter that matches no tests also exits with 0.
    // The summary line proves that one test ran and passed; it comes near the end of the output,
    // within the 65536 of tail_len.
    EXPECT_NE(result.stdout_tail.find("[  PASSED  ] 1 test"), std::string::npos)
        << result.stdout_tail;
}

}  // namespace
