// What the extended library keeps inside its units stays out of a caller's reach. Each view
// opens a unit beside a fallback of the same names: a name the unit offers makes the lookup
// ambiguous and this file fail to compile.

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_complete.hpp"
#include "base/plinth/extended/lib/command/deprecated_fcommand.hpp"
#include "base/plinth/extended/lib/command/deprecated_service_command.hpp"
#include "base/plinth/extended/lib/containers/cache.hpp"
#include "base/plinth/extended/lib/containers/crit_bit.hpp"
#include "base/plinth/extended/lib/containers/iter.hpp"
#include "base/plinth/extended/lib/containers/lazy_list.hpp"
#include "base/plinth/extended/lib/containers/lazy_m.hpp"
#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"
#include "base/plinth/extended/lib/containers/patience_diff.hpp"
#include "base/plinth/extended/lib/containers/trie.hpp"
#include "base/plinth/extended/lib/core/extended_float.hpp"
#include "base/plinth/extended/lib/core/extended_hashtbl.hpp"
#include "base/plinth/extended/lib/core/extended_list.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/extended/lib/procfs/procfs_loadavg.hpp"
#include "base/plinth/extended/lib/procfs/procfs_mounts.hpp"
#include "base/plinth/extended/lib/procfs/procfs_net_dev.hpp"
#include "base/plinth/extended/lib/procfs/procfs_process.hpp"
#include "base/plinth/extended/lib/procfs/procfs_route.hpp"
#include "base/plinth/extended/lib/procfs/procfs_uptime.hpp"
#include "base/plinth/extended/lib/system/files/readline.hpp"
#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_linux.hpp"
#include "base/plinth/extended/lib/text/console.hpp"

namespace Extended_probe {
namespace Fallback {
// Holds a constant for each name probed below. When the unit lacks the name, `View::name` finds
// only this constant, and its `false` makes `!View::name` true: `!Flag::lookup` becomes `!false`
// and the assertion passes. A name probed without a constant here fails to compile as undeclared,
// so a new probe needs its constant first.
inline constexpr bool lookup = false;
inline constexpr bool autocomplete = false;
inline constexpr bool parse_aux = false;
inline constexpr bool concat = false;
inline constexpr bool snapshot = false;
inline constexpr bool add = false;
inline constexpr bool fold_lines = false;
inline constexpr bool nl_between = false;
inline constexpr bool sequence = false;
inline constexpr bool fprintf_text = false;
inline constexpr bool check_lock_file = false;
inline constexpr bool still_alive = false;
// Serves three views: `Hashtbl_access_control`, `Cache` and `Cache_outcome`. One constant per name
// is enough however many views probe it, and a second one would be a redefinition.
inline constexpr bool create = false;
inline constexpr bool of_alist = false;
inline constexpr bool invariant = false;
inline constexpr bool remove_multi = false;
inline constexpr bool partition_tf = false;
inline constexpr bool partitioni_tf = false;
inline constexpr bool partition_map = false;
inline constexpr bool partition_mapi = false;
inline constexpr bool decimal = false;
inline constexpr bool drop_redundant_suffix = false;
inline constexpr bool rpretty = false;
inline constexpr bool add_dep_list = false;
inline constexpr bool insert_edge = false;
inline constexpr bool insert_node = false;
inline constexpr bool children = false;
inline constexpr bool top_sort = false;
inline constexpr bool common_start = false;
inline constexpr bool lcsTBL = false;
inline constexpr bool lcsBacktrace = false;
inline constexpr bool execute_finallys = false;
inline constexpr bool wrap_finallys = false;
inline constexpr bool next = false;
inline constexpr bool to_zlist_list = false;
inline constexpr bool merge_pairs = false;
inline constexpr bool merge_all_pairs = false;
// The probes use these names as expressions, so lookup is not limited to functions: a type, nested
// namespace or variable called `Pile` in the unit clashes with this constant just as a function
// would.
inline constexpr bool Pile = false;
inline constexpr bool Piles = false;
inline constexpr bool Play_patience = false;
inline constexpr bool longest_increasing_subsequence = false;
inline constexpr bool matches = false;
inline constexpr bool unique_lcs = false;
inline constexpr bool recurse_matches = false;
inline constexpr bool add_match = false;
inline constexpr bool collapse_sequences = false;
inline constexpr bool get_ranges_rev = false;
inline constexpr bool concat_map_ranges = false;
inline constexpr bool collapse_multi_sequences = false;
inline constexpr bool array_mapi2 = false;
inline constexpr bool mem = false;
// The underscore belongs to the probed name, since `return` is a keyword and cannot be declared.
inline constexpr bool return_ = false;
inline constexpr bool capture = false;
inline constexpr bool Regexp = false;
inline constexpr bool lu = false;
inline constexpr bool ld = false;
inline constexpr bool sexp_of_bigint = false;
inline constexpr bool bigint_of_sexp = false;
inline constexpr bool string_of_file = false;
inline constexpr bool get_uptime = false;
inline constexpr bool sample = false;
inline constexpr bool ios = false;
inline constexpr bool slurp = false;
inline constexpr bool slurp_file = false;
inline constexpr bool slurp_link = false;
inline constexpr bool slurp_dir = false;
inline constexpr bool required = false;
inline constexpr bool require_str = false;
inline constexpr bool require_int = false;
inline constexpr bool load_exn = false;
inline constexpr bool unix_inet_addr_of_revhex = false;
inline constexpr bool of_string = false;
inline constexpr bool raw_route_list = false;
}  // namespace Fallback
// The view declares nothing itself, so a qualified `VIEW::name` searches both nominated namespaces
// together; a declaration placed directly in the view would end the search before either was
// reached. Opening a view causes no clash, only using a shared name does. The search also follows
// using-directives inside the unit but does not enter its nested namespaces, so those need views
// of their own. UNIT must be a namespace, and its path starts at `::` so that lookup begins at the
// global namespace and not among the views.
#define EXT_UNIT_VIEW(VIEW, UNIT)                                                                  \
    namespace VIEW {                                                                               \
    using namespace UNIT;                                                                          \
    using namespace Fallback;                                                                      \
    }

// ---- text/system/command ----
EXT_UNIT_VIEW(Flag, ::plinth_extended::Deprecated_command::Flag)
EXT_UNIT_VIEW(Completion, ::plinth_extended::Deprecated_command::Completion)
EXT_UNIT_VIEW(Deprecated_fcommand, ::plinth_extended::Deprecated_fcommand)
EXT_UNIT_VIEW(History, ::plinth_extended::Readline::History)
EXT_UNIT_VIEW(Shell, ::plinth_extended::Shell)
EXT_UNIT_VIEW(Shell_process, ::plinth_extended::Shell::Process)
EXT_UNIT_VIEW(Line_buffer, ::plinth_extended::Shell::line_buffer)
EXT_UNIT_VIEW(Escape, ::plinth_extended::Console::Escape)
EXT_UNIT_VIEW(Deprecated_service_command, ::plinth_extended::Deprecated_service_command)
static_assert(!Flag::lookup && !Completion::autocomplete);
// The qualifiers are the views opened above, not the units: asked of a unit directly, a hidden
// name would be undeclared instead of falling back to `false`.
static_assert(!Deprecated_fcommand::parse_aux && !Deprecated_fcommand::concat);
static_assert(!History::snapshot && !History::add);
// `fold_lines` is checked twice because the `Shell` view does not look into the nested `Process`
// namespace.
static_assert(!Shell::fold_lines && !Shell_process::fold_lines && !Line_buffer::nl_between);
// `Escape` does offer `sequence` to a file that includes console_escape.hpp, as
// console_escape_test.cpp does. This file includes text/console.hpp instead, so the assertion also
// requires that none of the headers above brings console_escape.hpp in.
static_assert(!Escape::sequence && !Escape::fprintf_text);
static_assert(!Deprecated_service_command::check_lock_file &&
              !Deprecated_service_command::still_alive);
// Only `make_flags` makes a set of splice flags.
static_assert(!std::is_constructible_v<::plinth_extended::Extended_linux::Splice::flags, int32_t>);

// ---- core/containers/procfs ----
EXT_UNIT_VIEW(Hashtbl_access_control, ::plinth_extended::Extended_hashtbl::Access_control)
EXT_UNIT_VIEW(Extended_float, ::plinth_extended::Extended_float)
EXT_UNIT_VIEW(Extended_list, ::plinth_extended::Extended_list)
EXT_UNIT_VIEW(Lazy_sequence, ::plinth_extended::Lazy_sequence)
EXT_UNIT_VIEW(Lazy_sequence_iterator, ::plinth_extended::Lazy_sequence::Iterator)
EXT_UNIT_VIEW(Lazy_list, ::plinth_extended::Lazy_list)
EXT_UNIT_VIEW(Patience_diff, ::plinth_extended::Patience_diff)
EXT_UNIT_VIEW(Crit_bit, ::plinth_extended::Crit_bit)
EXT_UNIT_VIEW(Cache, ::plinth_extended::Cache)
EXT_UNIT_VIEW(Cache_outcome, ::plinth_extended::Cache::Outcome)
EXT_UNIT_VIEW(Trie, ::plinth_extended::Trie)
EXT_UNIT_VIEW(Procfs, ::plinth_extended::Procfs)
EXT_UNIT_VIEW(Procfs_process, ::plinth_extended::Procfs::Process)
EXT_UNIT_VIEW(Loadavg, ::plinth_extended::Procfs::Loadavg)
EXT_UNIT_VIEW(Net_dev, ::plinth_extended::Procfs::Net::Dev)
EXT_UNIT_VIEW(Net_route, ::plinth_extended::Procfs::Net::Route)
EXT_UNIT_VIEW(Mount, ::plinth_extended::Procfs::Mount)
static_assert(!Hashtbl_access_control::create && !Hashtbl_access_control::of_alist &&
              !Hashtbl_access_control::invariant && !Hashtbl_access_control::remove_multi &&
              !Hashtbl_access_control::partition_tf && !Hashtbl_access_control::partitioni_tf &&
              !Hashtbl_access_control::partition_map && !Hashtbl_access_control::partition_mapi);
static_assert(!Extended_float::decimal && !Extended_float::drop_redundant_suffix &&
              !Extended_float::rpretty);
// Each operand has to compile whatever the others evaluate to, so a clash on one name stops the
// build at that name, wherever it stands in the chain.
static_assert(!Extended_list::add_dep_list && !Extended_list::insert_edge &&
              !Extended_list::insert_node && !Extended_list::children && !Extended_list::top_sort &&
              !Extended_list::common_start && !Extended_list::lcsTBL &&
              !Extended_list::lcsBacktrace);
// `next` is probed in the nested `Iterator` namespace only; the other three are probed in
// `Lazy_sequence` itself.
static_assert(!Lazy_sequence::add && !Lazy_sequence::execute_finallys &&
              !Lazy_sequence::wrap_finallys && !Lazy_sequence_iterator::next);
static_assert(!Lazy_list::to_zlist_list && !Lazy_list::merge_pairs && !Lazy_list::merge_all_pairs);
static_assert(!Patience_diff::Pile && !Patience_diff::Piles && !Patience_diff::Play_patience &&
              !Patience_diff::longest_increasing_subsequence && !Patience_diff::matches &&
              !Patience_diff::unique_lcs && !Patience_diff::recurse_matches &&
              !Patience_diff::add_match && !Patience_diff::collapse_sequences &&
              !Patience_diff::get_ranges_rev && !Patience_diff::concat_map_ranges &&
              !Patience_diff::collapse_multi_sequences && !Patience_diff::array_mapi2);
// `create` and `return_` must be absent from both `Cache` and its nested `Outcome`, hence the two
// views; `capture` is asked of `Outcome` alone.
static_assert(!Crit_bit::mem && !Cache::create && !Cache::return_ && !Cache_outcome::create &&
              !Cache_outcome::return_ && !Cache_outcome::capture && !Trie::Regexp);
// Covers names directly in `Procfs`; the nested namespaces are checked through their own views in
// the next two assertions.
static_assert(!Procfs::lu && !Procfs::ld && !Procfs::sexp_of_bigint && !Procfs::bigint_of_sexp &&
              !Procfs::string_of_file && !Procfs::get_uptime && !Procfs::sample && !Procfs::ios);
static_assert(!Procfs_process::slurp && !Procfs_process::slurp_file &&
              !Procfs_process::slurp_link && !Procfs_process::slurp_dir &&
              !Procfs_process::required && !Procfs_process::require_str &&
              !Procfs_process::require_int);
// `of_string` is asked of both `Net_route` and `Mount`, which share the one fallback constant.
static_assert(!Loadavg::load_exn && !Net_dev::ios && !Net_route::unix_inet_addr_of_revhex &&
              !Net_route::of_string && !Net_route::raw_route_list && !Mount::of_string);

// Representations reached only by their modules' operations: each trait is false for the
// module's type and true for a type whose member is public.
template <typename T>
constexpr bool reaches_next = requires(const T& x) {
    // Access is checked as part of substituting T, so a private member makes the expression
    // invalid and the trait false instead of stopping the build. That works only because `x`
    // depends on the template parameter. A member that does not exist also gives false, so the
    // name here has to follow the field when the field is renamed.
    x.next_;
};
// Each member needs its own trait, because a requires-expression spells the member out and cannot
// take its name as a template argument.
template <typename T>
constexpr bool reaches_progress = requires(const T& x) {
    x.progress_;
};
template <typename T>
constexpr bool reaches_root = requires(const T& x) {
    x.root_;
};
template <typename T>
constexpr bool reaches_cell = requires(const T& x) {
    x.cell_;
};
// The positive control for the traits: all four members are public, so each trait must be true
// here. A trait that was false for every type, through a misspelt member for instance, would fail
// the next assertion instead of letting the negative ones pass unnoticed.
struct Public_members {
    int next_, progress_, root_, cell_;
};
static_assert(reaches_next<Public_members> && reaches_progress<Public_members> &&
              reaches_root<Public_members> && reaches_cell<Public_members>);
// Asking for a member needs the complete type, so this instantiates `Iter::t<int>`; `int` stands
// in for any element type. Both members are checked because exposing either one would let callers
// step round the module's operations.
static_assert(!reaches_next<::plinth_extended::Iter::t<int>> &&
              !reaches_progress<::plinth_extended::Iter::t<int>>);
static_assert(!reaches_root<::plinth_extended::Crit_bit::t<int>>);
// Holds as long as `cell_` cannot be named from namespace scope; making it public, even for a
// test, breaks the build here.
static_assert(!reaches_cell<::plinth_extended::Lazy_m::t<int>>);
// Only `make` builds an iterator.
static_assert(
    !std::is_constructible_v<::plinth_extended::Iter::t<int>, std::function<std::optional<int>()>,
                             ::plinth_extended::Iter::progress_fn>);
#undef EXT_UNIT_VIEW
}  // namespace Extended_probe
