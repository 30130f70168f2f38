// The members each unit keeps to itself stay out of a caller's reach. A probe names a member
// through a view of the unit and a fallback of the same name: if the unit offers the member,
// the lookup is ambiguous and this file does not compile. A class's private members are
// probed with requires-expressions, false where access fails.

#include <vector>

#include "base/plinth/lib/bytes/binary_packing.hpp"
#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/containers/avltree.hpp"
#include "base/plinth/lib/containers/doubly_linked.hpp"
#include "base/plinth/lib/containers/hash_queue.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/containers/stack.hpp"
#include "base/plinth/lib/containers/union_find.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/info_bin.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/byte_units.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/plinth_sexp_bin.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/plinth/lib/prelude/common.hpp"
#include "base/plinth/lib/system/daemon.hpp"
#include "base/plinth/lib/system/lock_file.hpp"
#include "base/plinth/lib/system/nano_mutex.hpp"
#include "base/plinth/lib/system/squeue.hpp"
#include "base/plinth/lib/text/string_escaping.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/plinth/lib/utility/blang.hpp"
#include "base/plinth/lib/utility/int_set.hpp"
#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/plinth/lib/utility/memo.hpp"
#include "base/plinth/lib/utility/quickcheck.hpp"
#include "base/plinth/lib/utility/string_id.hpp"

namespace Plinth_probe {
namespace Fallback {
// Each fallback is false so that !View::name holds when the lookup settles here. The view reaches
// these names through a using-directive, on equal footing with the unit's: a name declared
// directly in the view would be found first, and the unit would never be searched. The value plays
// no part in catching an offered member, since two different entities found under one name already
// stop the compilation.
inline constexpr bool protect = false;
inline constexpr bool to_message = false;
inline constexpr bool of_message = false;
// A variable is enough to expose a type or a namespace of the same name too. C++ lets a variable
// hide a class or enumeration only when both are declared in the same namespace; found through two
// namespaces, as here, they are ambiguous.
inline constexpr bool Message = false;
inline constexpr bool Sexp = false;
inline constexpr bool to_strings_hum = false;
inline constexpr bool to_string_hum = false;
inline constexpr bool to_sexps_hum = false;
inline constexpr bool to_sexp_hum = false;
inline constexpr bool sexp_of_t = false;
inline constexpr bool Unimplemented = false;
inline constexpr bool Decimal_nan_or_inf = false;
inline constexpr bool Transpose_got_lists_of_different_lengths = false;
inline constexpr bool build_and_validate_escapeworthy_map = false;
inline constexpr bool escape_status = false;
inline constexpr bool preceding_escape_chars = false;
inline constexpr bool update_escape_status = false;
inline constexpr bool check_bound = false;
inline constexpr bool split_gen = false;
inline constexpr bool split_at = false;
inline constexpr bool float_round_lb = false;
inline constexpr bool float_round_ub = false;
inline constexpr bool number_of_preferred_measures = false;
inline constexpr bool externalize = false;
inline constexpr bool internalize = false;
inline constexpr bool smallest = false;
inline constexpr bool offset = false;
inline constexpr bool Pack_unsigned_8_argument_out_of_range = false;
inline constexpr bool Pack_signed_8_argument_out_of_range = false;
inline constexpr bool Pack_unsigned_16_argument_out_of_range = false;
inline constexpr bool Pack_signed_16_argument_out_of_range = false;
inline constexpr bool Pack_unsigned_32_argument_out_of_range = false;
inline constexpr bool Pack_signed_32_argument_out_of_range = false;
inline constexpr bool Pack_padded_fixed_string_argument_too_long = false;
inline constexpr bool Binary_packing_invalid_byte_number = false;
inline constexpr bool set_left = false;
inline constexpr bool set_right = false;
inline constexpr bool set_height = false;
inline constexpr bool set_value = false;
inline constexpr bool min_elt = false;
inline constexpr bool remove_min_elt = false;
inline constexpr bool slot = false;
inline constexpr bool compare_key = false;
inline constexpr bool add_worker = false;
inline constexpr bool maybe_resize_table = false;
inline constexpr bool Creators = false;
inline constexpr bool compress = false;
inline constexpr bool representative = false;
inline constexpr bool root = false;
inline constexpr bool Header = false;
// Serves two views, Doubly_linked_elt and Blocker. One fallback per spelling is enough, since each
// view joins this namespace to just its own unit, and a second definition here would be a
// redefinition error.
inline constexpr bool create = false;
inline constexpr bool create_aux = false;
inline constexpr bool is_singleton = false;
inline constexpr bool next = false;
inline constexpr bool prev = false;
// Separate from Header above, as lookup is case-sensitive: Header is probed in Doubly_linked,
// header in its nested Elt.
inline constexpr bool header = false;
inline constexpr bool split_or_splice = false;
inline constexpr bool split_or_splice_after = false;
inline constexpr bool split_or_splice_before = false;
inline constexpr bool insert_before = false;
inline constexpr bool insert_after = false;
// A POSIX function has this name as well, and a system header may declare it globally. The probe
// is not disturbed: Doubly_linked_elt::unlink is a qualified lookup, which searches the view and
// the namespaces its directives name, and does not move out to enclosing scopes. The same goes for
// access, wait, signal, flock and lockf below.
inline constexpr bool unlink = false;
inline constexpr bool unlink_before = false;
inline constexpr bool unlink_after = false;
inline constexpr bool set = false;
inline constexpr bool Same = false;
inline constexpr bool like = false;
inline constexpr bool compare_elt = false;
inline constexpr bool Make_tree = false;
inline constexpr bool Change_no_op = false;
inline constexpr bool t_of_sexp = false;
inline constexpr bool read_header = false;
inline constexpr bool input_tz_file_v1 = false;
inline constexpr bool input_tz_file_v2 = false;
inline constexpr bool input_tz_file_gen = false;
inline constexpr bool input_regime = false;
inline constexpr bool input_abbreviations = false;
inline constexpr bool input_leap_second_gen = false;
inline constexpr bool input_list = false;
inline constexpr bool input_array = false;
inline constexpr bool input_long_as_float = false;
inline constexpr bool input_long_as_int = false;
inline constexpr bool input_long_long_as_float = false;
inline constexpr bool make_transitions = false;
inline constexpr bool find_or_load = false;
inline constexpr bool find_or_load_matching = false;
inline constexpr bool return_if_matches = false;
inline constexpr bool traverse = false;
inline constexpr bool dfs = false;
inline constexpr bool fill = false;
inline constexpr bool to_alist = false;
inline constexpr bool transition_as_utc = false;
inline constexpr bool transition_as_localtime = false;
inline constexpr bool bin_search = false;
inline constexpr bool linear_search = false;
inline constexpr bool of_epoch_internal = false;
inline constexpr bool of_epoch = false;
inline constexpr bool make = false;
// Probed in five views: Plinth_sexp, Int_set, T, Interval and V1. A probe in a further view needs
// no new entry when its spelling is already listed here.
inline constexpr bool compare = false;
inline constexpr bool merge = false;
inline constexpr bool contains = false;
inline constexpr bool unbounded = false;
inline constexpr bool lru = false;
inline constexpr bool capture = false;
// The trailing underscore belongs to the probed spelling, because return is a keyword and cannot
// name a member. The same holds for true_, false_, not_ and if_ below.
inline constexpr bool return_ = false;
inline constexpr bool returned = false;
inline constexpr bool raised = false;
inline constexpr bool pfg = false;
inline constexpr bool foldn = false;
inline constexpr bool check = false;
inline constexpr bool atom = false;
inline constexpr bool list = false;
inline constexpr bool record = false;
inline constexpr bool improve = false;
inline constexpr bool unary = false;
inline constexpr bool unary_fd = false;
inline constexpr bool unary_filename = false;
inline constexpr bool unary_dirname = false;
inline constexpr bool unary_dir_handle = false;
inline constexpr bool dirfd = false;
inline constexpr bool check_string_args = false;
inline constexpr bool make_sockopt = false;
inline constexpr bool of_unix = false;
inline constexpr bool Ordered = false;
inline constexpr bool lookup = false;
inline constexpr bool env = false;
inline constexpr bool add = false;
inline constexpr bool extend_map_exn = false;
inline constexpr bool add_help_subcommands = false;
inline constexpr bool dispatch = false;
inline constexpr bool die_showing_help = false;
inline constexpr bool current_thread_id = false;
inline constexpr bool is_locked = false;
inline constexpr bool recursive_lock_error = false;
inline constexpr bool with_blocker = false;
inline constexpr bool critical_section = false;
inline constexpr bool wait = false;
inline constexpr bool signal = false;
inline constexpr bool wrap = false;
inline constexpr bool wait_not_full = false;
inline constexpr bool check_threads = false;
inline constexpr bool redirect_fd = false;
inline constexpr bool redirect_stdio_fds = false;
inline constexpr bool is_regular = false;
inline constexpr bool fork_no_parent = false;
inline constexpr bool fail_wstopped = false;
inline constexpr bool flock = false;
inline constexpr bool lockf = false;
inline constexpr bool lock = false;
inline constexpr bool lock_path = false;
inline constexpr bool unlock = false;
inline constexpr bool andalso = false;
inline constexpr bool orelse = false;
inline constexpr bool access = false;
inline constexpr bool true_ = false;
inline constexpr bool false_ = false;
inline constexpr bool base = false;
inline constexpr bool not_ = false;
inline constexpr bool if_ = false;
inline constexpr bool invariant = false;
inline constexpr bool arity = false;
inline constexpr bool subterms = false;
inline constexpr bool contains_no_constants = false;
inline constexpr bool ternary = false;
inline constexpr bool is_malformed = false;
inline constexpr bool empty_cvt = false;
inline constexpr bool interval_compare = false;
inline constexpr bool are_disjoint_gen = false;
inline constexpr bool max = false;
inline constexpr bool min = false;
inline constexpr bool Raw_make = false;
inline constexpr bool Poly = false;
inline constexpr bool Variants = false;
inline constexpr bool interval_of_sexp = false;
inline constexpr bool sexp_of_interval = false;
// A probed name needs its entry in this namespace: with the member hidden and no fallback, the
// lookup finds nothing, which is an error too. Spellings have to follow the unit. When a helper is
// renamed there, rename its entry and its probe together, since a name the unit no longer has also
// settles on the fallback.
inline constexpr bool Of_bound = false;
}  // namespace Fallback

// One view of `UNIT` per probe; each fallback name must stay unambiguous in it.
#define PLINTH_HIDDEN_VIEW(VIEW, UNIT)                                                             \
    namespace VIEW {                                                                               \
    using namespace UNIT;                                                                          \
    using namespace Fallback;                                                                      \
    }

// ---- core, lists, text, numbers, bytes ----

PLINTH_HIDDEN_VIEW(Info, ::plinth::Info)
static_assert(!Info::protect && !Info::to_message && !Info::of_message);
// Message sits one level down, in Info::detail, and a using-directive for Info does not look into
// nested namespaces. The probe would break if Info made detail inline or added a using-directive
// for the namespace holding Message, because lookup follows both.
static_assert(!Info::Message && !Info::Sexp);

// These helpers are checked in the namespace that holds them, so even code that spells out the
// detail path does not get them.
PLINTH_HIDDEN_VIEW(Info_message, ::plinth::Info::detail::Message)
static_assert(!Info_message::to_strings_hum && !Info_message::to_string_hum &&
              !Info_message::to_sexps_hum && !Info_message::to_sexp_hum &&
              !Info_message::sexp_of_t);

// Traced for Common::Unimplemented: the view declares nothing itself, so both directives are
// followed; ::plinth::Common yields nothing, Fallback yields false, and !false satisfies the
// assertion. Had the unit declared Unimplemented, say as a struct, two entities would come back
// and the expression would be ill-formed before its value mattered.
PLINTH_HIDDEN_VIEW(Common, ::plinth::Common)
static_assert(!Common::Unimplemented && !Common::Decimal_nan_or_inf);

PLINTH_HIDDEN_VIEW(Plinth_list, ::plinth::Plinth_list)
static_assert(!Plinth_list::Transpose_got_lists_of_different_lengths);

PLINTH_HIDDEN_VIEW(Escaping, ::plinth::String::Escaping)
static_assert(!Escaping::build_and_validate_escapeworthy_map && !Escaping::escape_status &&
              !Escaping::preceding_escape_chars && !Escaping::update_escape_status &&
              !Escaping::check_bound && !Escaping::split_gen && !Escaping::split_at);

PLINTH_HIDDEN_VIEW(Plinth_sexp, ::plinth::Plinth_sexp)
static_assert(!Plinth_sexp::compare);

PLINTH_HIDDEN_VIEW(Float, ::plinth::Float)
static_assert(!Float::float_round_lb && !Float::float_round_ub);

// Measure gets its own view because the one for Byte_units stops at that namespace's own names.
// That is why smallest is asked twice, once at each level.
PLINTH_HIDDEN_VIEW(Byte_units, ::plinth::Byte_units)
PLINTH_HIDDEN_VIEW(Measure, ::plinth::Byte_units::Measure)
static_assert(!Byte_units::number_of_preferred_measures && !Byte_units::externalize &&
              !Byte_units::internalize && !Byte_units::smallest && !Measure::smallest);

PLINTH_HIDDEN_VIEW(Binary_packing, ::plinth::Binary_packing)
static_assert(!Binary_packing::offset && !Binary_packing::Pack_unsigned_8_argument_out_of_range &&
              !Binary_packing::Pack_signed_8_argument_out_of_range &&
              !Binary_packing::Pack_unsigned_16_argument_out_of_range &&
              !Binary_packing::Pack_signed_16_argument_out_of_range &&
              !Binary_packing::Pack_unsigned_32_argument_out_of_range &&
              !Binary_packing::Pack_signed_32_argument_out_of_range &&
              !Binary_packing::Pack_padded_fixed_string_argument_too_long &&
              !Binary_packing::Binary_packing_invalid_byte_number);

// ---- containers, time, utility ----

PLINTH_HIDDEN_VIEW(Avltree, ::plinth::Avltree)
static_assert(!Avltree::set_left && !Avltree::set_right && !Avltree::set_height &&
              !Avltree::set_value && !Avltree::min_elt && !Avltree::remove_min_elt);

PLINTH_HIDDEN_VIEW(Plinth_hashtbl, ::plinth::Plinth_hashtbl)
static_assert(!Plinth_hashtbl::slot && !Plinth_hashtbl::compare_key &&
              !Plinth_hashtbl::add_worker && !Plinth_hashtbl::maybe_resize_table &&
              !Plinth_hashtbl::Creators);

PLINTH_HIDDEN_VIEW(Union_find, ::plinth::Union_find)
static_assert(!Union_find::compress && !Union_find::representative && !Union_find::root);

PLINTH_HIDDEN_VIEW(Doubly_linked, ::plinth::Doubly_linked)
static_assert(!Doubly_linked::Header);

// The view has to be named for the nested namespace rather than reuse Doubly_linked: namespaces
// can be reopened, so a second view of the same name would merge with the first and search both
// units at once.
PLINTH_HIDDEN_VIEW(Doubly_linked_elt, ::plinth::Doubly_linked::Elt)
static_assert(!Doubly_linked_elt::create && !Doubly_linked_elt::create_aux &&
              !Doubly_linked_elt::is_singleton && !Doubly_linked_elt::next &&
              !Doubly_linked_elt::prev && !Doubly_linked_elt::header &&
              !Doubly_linked_elt::split_or_splice && !Doubly_linked_elt::split_or_splice_after &&
              !Doubly_linked_elt::split_or_splice_before && !Doubly_linked_elt::insert_before &&
              !Doubly_linked_elt::insert_after && !Doubly_linked_elt::unlink &&
              !Doubly_linked_elt::unlink_before && !Doubly_linked_elt::unlink_after);

// Directives are followed through further directives. If Plinth_stack held a using-directive for
// std, std::set would be found here once <set> is included, and the probe would fail although the
// unit declares no set of its own.
PLINTH_HIDDEN_VIEW(Plinth_stack, ::plinth::Plinth_stack)
static_assert(!Plinth_stack::set);

PLINTH_HIDDEN_VIEW(Hash_set, ::plinth::Hash_set)
static_assert(!Hash_set::Creators);

PLINTH_HIDDEN_VIEW(Set_tree, ::plinth::Plinth_set::Tree0)
static_assert(!Set_tree::Same);

// Lookup goes by name alone, before any arguments matter, so a template called Make_tree or an
// overloaded compare_elt would be caught just like a plain function or type.
PLINTH_HIDDEN_VIEW(Plinth_set, ::plinth::Plinth_set)
static_assert(!Plinth_set::like && !Plinth_set::compare_elt && !Plinth_set::Creators &&
              !Plinth_set::Make_tree);

// The set and map units both call their nested namespace Tree0, hence the distinct view names
// Set_tree and Map_tree. Under one shared name, Same and Change_no_op would each be looked up in
// both trees.
PLINTH_HIDDEN_VIEW(Map_tree, ::plinth::Plinth_map::Tree0)
static_assert(!Map_tree::Change_no_op);

PLINTH_HIDDEN_VIEW(Plinth_map, ::plinth::Plinth_map)
static_assert(!Plinth_map::compare_key && !Plinth_map::like && !Plinth_map::t_of_sexp &&
              !Plinth_map::sexp_of_t);

// The && chain does not shorten the check. The compiler looks up every operand whatever the
// earlier ones yield, so a single offered name anywhere in the list stops the compilation.
PLINTH_HIDDEN_VIEW(Zone, ::plinth::Zone)
static_assert(!Zone::read_header && !Zone::input_tz_file_v1 && !Zone::input_tz_file_v2 &&
              !Zone::input_tz_file_gen && !Zone::input_regime && !Zone::input_abbreviations &&
              !Zone::input_leap_second_gen && !Zone::input_list && !Zone::input_array &&
              !Zone::input_long_as_float && !Zone::input_long_as_int &&
              !Zone::input_long_long_as_float && !Zone::make_transitions && !Zone::find_or_load &&
              !Zone::find_or_load_matching && !Zone::return_if_matches && !Zone::traverse &&
              !Zone::dfs && !Zone::fill && !Zone::to_alist && !Zone::transition_as_utc &&
              !Zone::transition_as_localtime && !Zone::bin_search && !Zone::linear_search);

PLINTH_HIDDEN_VIEW(Time, ::plinth::Time)
static_assert(!Time::of_epoch_internal && !Time::of_epoch);

PLINTH_HIDDEN_VIEW(Int_set, ::plinth::Int_set)
static_assert(!Int_set::make && !Int_set::compare && !Int_set::merge && !Int_set::contains);

PLINTH_HIDDEN_VIEW(Memo, ::plinth::Memo)
static_assert(!Memo::unbounded && !Memo::lru && !Memo::capture && !Memo::return_);

// capture and return_ are probed in Memo as well as in Memo::Outcome, so neither can surface by
// moving from one level to the other.
PLINTH_HIDDEN_VIEW(Memo_outcome, ::plinth::Memo::Outcome)
static_assert(!Memo_outcome::capture && !Memo_outcome::return_ && !Memo_outcome::returned &&
              !Memo_outcome::raised);

PLINTH_HIDDEN_VIEW(Quickcheck, ::plinth::Quickcheck)
static_assert(!Quickcheck::pfg && !Quickcheck::foldn);

PLINTH_HIDDEN_VIEW(String_id, ::plinth::String_id)
static_assert(!String_id::check);

// A private member of a class: the requires-expression is false where access fails.
template <typename M>
concept hash_queue_guards_modification = requires(const typename M::template t<int>& q) {
    // No queue is built and nothing is called: q only gives the expression an operand of the right
    // type. The call has to depend on the template parameter M, because outside a template a
    // requires-expression with an inaccessible member is an error instead of false.
    M::ensure_can_modify(q);
};
// Asks for a type instead of a call. The answer is false when reading is private and equally when
// M has no such template, so the spelling here must be kept in step with the queue class.
template <typename M>
concept hash_queue_reads_under_guard = requires {
    typename M::template reading<int>;
};
using Int_queue = ::plinth::Hash_queue::Make<::plinth::Int::description>;
// Make<...> yields a class, and a using-directive accepts only namespaces, so the view and
// fallback method cannot be used here. Access is judged from this namespace, outside the class, as
// it would be for a caller.
static_assert(!hash_queue_guards_modification<Int_queue> &&
              !hash_queue_reads_under_guard<Int_queue>);

// ---- os, system, command; boolean expressions; intervals ----

PLINTH_HIDDEN_VIEW(Plinth_unix, ::plinth::Plinth_unix)
PLINTH_HIDDEN_VIEW(Protocol_family, ::plinth::Plinth_unix::Protocol_family)
PLINTH_HIDDEN_VIEW(Fnmatch_flags, ::plinth::Plinth_unix::Fnmatch_flags)
PLINTH_HIDDEN_VIEW(Wordexp_flags, ::plinth::Plinth_unix::Wordexp_flags)
PLINTH_HIDDEN_VIEW(Policy, ::plinth::Plinth_unix::Scheduler::Policy)
PLINTH_HIDDEN_VIEW(Command, ::plinth::Command)
PLINTH_HIDDEN_VIEW(Spec, ::plinth::Command::Spec)
PLINTH_HIDDEN_VIEW(Nano_mutex, ::plinth::Nano_mutex)
PLINTH_HIDDEN_VIEW(Blocker, ::plinth::Nano_mutex::Blocker)
PLINTH_HIDDEN_VIEW(Squeue, ::plinth::Squeue)
PLINTH_HIDDEN_VIEW(Daemon, ::plinth::Daemon)
PLINTH_HIDDEN_VIEW(Lock_file, ::plinth::Lock_file)
PLINTH_HIDDEN_VIEW(Nfs, ::plinth::Lock_file::Nfs)
static_assert(!Plinth_unix::atom && !Plinth_unix::list && !Plinth_unix::record &&
              !Plinth_unix::improve && !Plinth_unix::unary && !Plinth_unix::unary_fd &&
              !Plinth_unix::unary_filename && !Plinth_unix::unary_dirname &&
              !Plinth_unix::unary_dir_handle && !Plinth_unix::dirfd &&
              !Plinth_unix::check_string_args && !Plinth_unix::make_sockopt);
// The view of Plinth_unix does not reach into its nested namespaces, so each of these is asked
// through its own view. Both flag namespaces share the one make fallback.
static_assert(!Protocol_family::of_unix && !Fnmatch_flags::make && !Wordexp_flags::make &&
              !Policy::Ordered);
// The last two names are asked of Spec, the others of Command. One view says nothing about the
// other, so a helper that moves between the two needs its probe moved with it.
static_assert(!Command::add && !Command::extend_map_exn && !Command::add_help_subcommands &&
              !Command::dispatch && !Command::die_showing_help && !Spec::lookup && !Spec::env);
static_assert(!Nano_mutex::current_thread_id && !Nano_mutex::is_locked &&
              !Nano_mutex::recursive_lock_error && !Nano_mutex::with_blocker && !Blocker::create &&
              !Blocker::critical_section && !Blocker::wait && !Blocker::signal);
static_assert(!Squeue::wrap && !Squeue::wait_not_full);
static_assert(!Daemon::check_threads && !Daemon::redirect_fd && !Daemon::redirect_stdio_fds &&
              !Daemon::is_regular && !Daemon::fork_no_parent && !Daemon::fail_wstopped);
// lock_path and unlock are asked at both levels, in Lock_file and in its nested Nfs; flock, lockf
// and lock only in the outer one.
static_assert(!Lock_file::flock && !Lock_file::lockf && !Lock_file::lock && !Lock_file::lock_path &&
              !Lock_file::unlock && !Nfs::lock_path && !Nfs::unlock);

// Four spellings, andalso, orelse, subterms and contains_no_constants, are probed in both Blang
// and the view T, so none of them can be reached from either level.
PLINTH_HIDDEN_VIEW(Blang, ::plinth::Blang)
PLINTH_HIDDEN_VIEW(T, ::plinth::Blang::T)
PLINTH_HIDDEN_VIEW(Interval, ::plinth::Interval)
PLINTH_HIDDEN_VIEW(V1, ::plinth::Interval::Stable::V1)
static_assert(!Blang::andalso && !Blang::orelse && !Blang::subterms &&
              !Blang::contains_no_constants && !Blang::unary && !Blang::ternary && !T::subterms &&
              !T::contains_no_constants);
static_assert(!T::access && !T::andalso && !T::orelse && !T::true_ && !T::false_ && !T::base &&
              !T::not_ && !T::if_ && !T::invariant && !T::compare && !T::arity);
// Covers only names found in the namespace ::plinth::Interval. Members of its instances, such as
// Interval::Float, are not visible through this view, which is why several of the same helpers are
// asked of the instances again below.
static_assert(!Interval::is_malformed && !Interval::empty_cvt && !Interval::interval_compare &&
              !Interval::are_disjoint_gen && !Interval::max && !Interval::min &&
              !Interval::Raw_make && !Interval::Poly && !Interval::compare && !Interval::Variants &&
              !Interval::interval_of_sexp && !Interval::sexp_of_interval);
static_assert(!V1::Of_bound && !V1::compare);

// An instance offers the operations but not the helpers they share.
template <typename M>
concept offers_interval_helpers = requires(const typename M::t& x) {
    // Each helper has its own requires-expression, joined by ||, so a single one on offer makes
    // the concept true. Inside one requires-expression they would be a conjunction: an instance
    // offering max but not is_malformed would then yield false, and the exposed max would go
    // unnoticed.
    M::is_malformed(x);
}
|| requires(const typename M::t& x) {
    M::empty_cvt(x);
}
|| requires(const typename M::t& x) {
    M::interval_compare(x, x);
}
|| requires(bool (*p)(const typename M::t&, const typename M::t&)) {
    // p stands in for the relation between two intervals that the helper would be given. It is
    // never called, and the vector is never constructed, as the operand is unevaluated.
    M::are_disjoint_gen(p, std::vector<typename M::t>{});
}
|| requires(const typename M::bound_t& b) {
    // Takes bounds, not intervals, hence bound_t. If an instance had no bound_t, only this
    // alternative and the one for min would turn false; the others would still be tested.
    M::max(b, b);
}
|| requires(const typename M::bound_t& b) {
    M::min(b, b);
}
|| requires {
    typename M::raw;
};
// The positive counterpart to the concept above. A misspelled or missing M::t would make most of
// the helper checks false for the wrong reason; requiring these calls to compile shows that M::t
// is a real type the instance works with.
template <typename M>
concept offers_interval_operations = requires(const typename M::t& x) {
    // lbound_exn supplies an argument of the instance's own bound type without naming that type.
    // Only the types are checked, so it does not matter whether x has a lower bound.
    M::contains(x, M::lbound_exn(x));
    M::are_disjoint(std::vector<typename M::t>{});
};
// Each negation holds only when all seven alternatives fail for that instance. A new instance has
// to be added by name, here and in the assertion below, to be covered.
static_assert(!offers_interval_helpers<::plinth::Interval::Float> &&
              !offers_interval_helpers<::plinth::Interval::Int> &&
              !offers_interval_helpers<::plinth::Interval::Ofday> &&
              !offers_interval_helpers<::plinth::Interval::Time>);
// Keep this list the same as the one above: the pair together says that an instance is usable and
// still keeps its helpers hidden, which neither assertion shows alone.
static_assert(offers_interval_operations<::plinth::Interval::Float> &&
              offers_interval_operations<::plinth::Interval::Int> &&
              offers_interval_operations<::plinth::Interval::Ofday> &&
              offers_interval_operations<::plinth::Interval::Time>);
#undef PLINTH_HIDDEN_VIEW
}  // namespace Plinth_probe
