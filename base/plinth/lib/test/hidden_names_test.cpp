// The members each unit keeps to itself stay out of a caller's reach. A probe names a member
// through a view of the unit and a fallback of the same name: if the unit offers the member,
// the lookup is ambiguous and this file does not compile.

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

namespace {

// ---- core, lists, text, numbers, bytes ----

namespace Info_probe {
namespace Fallback {
inline constexpr bool protect = false;
inline constexpr bool to_message = false;
inline constexpr bool of_message = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Info;
using namespace Fallback;
}  // namespace View
static_assert(!View::protect && !View::to_message && !View::of_message);
}  // namespace Info_probe

namespace Info_message_probe {
namespace Fallback {
inline constexpr bool to_strings_hum = false;
inline constexpr bool to_string_hum = false;
inline constexpr bool to_sexps_hum = false;
inline constexpr bool to_sexp_hum = false;
inline constexpr bool sexp_of_t = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Info::Message;
using namespace Fallback;
}  // namespace View
static_assert(!View::to_strings_hum && !View::to_string_hum && !View::to_sexps_hum &&
              !View::to_sexp_hum && !View::sexp_of_t);
}  // namespace Info_message_probe

namespace Common_probe {
namespace Fallback {
inline constexpr bool Unimplemented = false;
inline constexpr bool Decimal_nan_or_inf = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Common;
using namespace Fallback;
}  // namespace View
static_assert(!View::Unimplemented && !View::Decimal_nan_or_inf);
}  // namespace Common_probe

namespace Plinth_list_probe {
namespace Fallback {
inline constexpr bool Transpose_got_lists_of_different_lengths = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Plinth_list;
using namespace Fallback;
}  // namespace View
static_assert(!View::Transpose_got_lists_of_different_lengths);
}  // namespace Plinth_list_probe

namespace Escaping_probe {
namespace Fallback {
inline constexpr bool build_and_validate_escapeworthy_map = false;
inline constexpr bool escape_status = false;
inline constexpr bool preceding_escape_chars = false;
inline constexpr bool update_escape_status = false;
inline constexpr bool check_bound = false;
inline constexpr bool split_gen = false;
inline constexpr bool split_at = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::String::Escaping;
using namespace Fallback;
}  // namespace View
static_assert(!View::build_and_validate_escapeworthy_map && !View::escape_status &&
              !View::preceding_escape_chars && !View::update_escape_status && !View::check_bound &&
              !View::split_gen && !View::split_at);
}  // namespace Escaping_probe

namespace Float_probe {
namespace Fallback {
inline constexpr bool float_round_lb = false;
inline constexpr bool float_round_ub = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Float;
using namespace Fallback;
}  // namespace View
static_assert(!View::float_round_lb && !View::float_round_ub);
}  // namespace Float_probe

namespace Byte_units_probe {
namespace Fallback {
inline constexpr bool number_of_preferred_measures = false;
inline constexpr bool externalize = false;
inline constexpr bool internalize = false;
inline constexpr bool smallest = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Byte_units;
using namespace Fallback;
}  // namespace View
namespace Measure_view {
using namespace ::plinth::Byte_units::Measure;
using namespace Fallback;
}  // namespace Measure_view
static_assert(!View::number_of_preferred_measures && !View::externalize && !View::internalize &&
              !View::smallest && !Measure_view::smallest);
}  // namespace Byte_units_probe

namespace Binary_packing_probe {
namespace Fallback {
inline constexpr bool offset = false;
inline constexpr bool Pack_unsigned_8_argument_out_of_range = false;
inline constexpr bool Pack_signed_8_argument_out_of_range = false;
inline constexpr bool Pack_unsigned_16_argument_out_of_range = false;
inline constexpr bool Pack_signed_16_argument_out_of_range = false;
inline constexpr bool Pack_unsigned_32_argument_out_of_range = false;
inline constexpr bool Pack_signed_32_argument_out_of_range = false;
inline constexpr bool Pack_padded_fixed_string_argument_too_long = false;
inline constexpr bool Binary_packing_invalid_byte_number = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Binary_packing;
using namespace Fallback;
}  // namespace View
static_assert(!View::offset && !View::Pack_unsigned_8_argument_out_of_range &&
              !View::Pack_signed_8_argument_out_of_range &&
              !View::Pack_unsigned_16_argument_out_of_range &&
              !View::Pack_signed_16_argument_out_of_range &&
              !View::Pack_unsigned_32_argument_out_of_range &&
              !View::Pack_signed_32_argument_out_of_range &&
              !View::Pack_padded_fixed_string_argument_too_long &&
              !View::Binary_packing_invalid_byte_number);
}  // namespace Binary_packing_probe

// ---- containers, time, utility ----

namespace Avltree_probe {
namespace Fallback {
inline constexpr bool set_left = false;
inline constexpr bool set_right = false;
inline constexpr bool set_height = false;
inline constexpr bool set_value = false;
inline constexpr bool min_elt = false;
inline constexpr bool remove_min_elt = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Avltree;
using namespace Fallback;
}  // namespace View
static_assert(!View::set_left && !View::set_right && !View::set_height && !View::set_value &&
              !View::min_elt && !View::remove_min_elt);
}  // namespace Avltree_probe

namespace Plinth_hashtbl_probe {
namespace Fallback {
inline constexpr bool slot = false;
inline constexpr bool compare_key = false;
inline constexpr bool add_worker = false;
inline constexpr bool maybe_resize_table = false;
inline constexpr bool Creators = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Plinth_hashtbl;
using namespace Fallback;
}  // namespace View
static_assert(!View::slot && !View::compare_key && !View::add_worker && !View::maybe_resize_table &&
              !View::Creators);
}  // namespace Plinth_hashtbl_probe

namespace Union_find_probe {
namespace Fallback {
inline constexpr bool compress = false;
inline constexpr bool representative = false;
inline constexpr bool root = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Union_find;
using namespace Fallback;
}  // namespace View
static_assert(!View::compress && !View::representative && !View::root);
}  // namespace Union_find_probe

namespace Doubly_linked_probe {
namespace Fallback {
inline constexpr bool Header = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Doubly_linked;
using namespace Fallback;
}  // namespace View
static_assert(!View::Header);
}  // namespace Doubly_linked_probe

namespace Doubly_linked_elt_probe {
namespace Fallback {
inline constexpr bool create = false;
inline constexpr bool create_aux = false;
inline constexpr bool is_singleton = false;
inline constexpr bool next = false;
inline constexpr bool prev = false;
inline constexpr bool header = false;
inline constexpr bool split_or_splice = false;
inline constexpr bool split_or_splice_after = false;
inline constexpr bool split_or_splice_before = false;
inline constexpr bool insert_before = false;
inline constexpr bool insert_after = false;
inline constexpr bool unlink = false;
inline constexpr bool unlink_before = false;
inline constexpr bool unlink_after = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Doubly_linked::Elt;
using namespace Fallback;
}  // namespace View
static_assert(!View::create && !View::create_aux && !View::is_singleton && !View::next &&
              !View::prev && !View::header && !View::split_or_splice &&
              !View::split_or_splice_after && !View::split_or_splice_before &&
              !View::insert_before && !View::insert_after && !View::unlink &&
              !View::unlink_before && !View::unlink_after);
}  // namespace Doubly_linked_elt_probe

namespace Plinth_stack_probe {
namespace Fallback {
inline constexpr bool set = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Plinth_stack;
using namespace Fallback;
}  // namespace View
static_assert(!View::set);
}  // namespace Plinth_stack_probe

namespace Hash_set_probe {
namespace Fallback {
inline constexpr bool Creators = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Hash_set;
using namespace Fallback;
}  // namespace View
static_assert(!View::Creators);
}  // namespace Hash_set_probe

namespace Set_tree_probe {
namespace Fallback {
inline constexpr bool Same = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Plinth_set::Tree0;
using namespace Fallback;
}  // namespace View
static_assert(!View::Same);
}  // namespace Set_tree_probe

namespace Plinth_set_probe {
namespace Fallback {
inline constexpr bool like = false;
inline constexpr bool compare_elt = false;
inline constexpr bool Creators = false;
inline constexpr bool Make_tree = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Plinth_set;
using namespace Fallback;
}  // namespace View
static_assert(!View::like && !View::compare_elt && !View::Creators && !View::Make_tree);
}  // namespace Plinth_set_probe

namespace Map_tree_probe {
namespace Fallback {
inline constexpr bool Change_no_op = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Plinth_map::Tree0;
using namespace Fallback;
}  // namespace View
static_assert(!View::Change_no_op);
}  // namespace Map_tree_probe

namespace Plinth_map_probe {
namespace Fallback {
inline constexpr bool compare_key = false;
inline constexpr bool like = false;
inline constexpr bool t_of_sexp = false;
inline constexpr bool sexp_of_t = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Plinth_map;
using namespace Fallback;
}  // namespace View
static_assert(!View::compare_key && !View::like && !View::t_of_sexp && !View::sexp_of_t);
}  // namespace Plinth_map_probe

namespace Zone_probe {
namespace Fallback {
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
}  // namespace Fallback
namespace View {
using namespace ::plinth::Zone;
using namespace Fallback;
}  // namespace View
static_assert(!View::read_header && !View::input_tz_file_v1 && !View::input_tz_file_v2 &&
              !View::input_tz_file_gen && !View::input_regime && !View::input_abbreviations &&
              !View::input_leap_second_gen && !View::input_list && !View::input_array &&
              !View::input_long_as_float && !View::input_long_as_int &&
              !View::input_long_long_as_float && !View::make_transitions && !View::find_or_load &&
              !View::find_or_load_matching && !View::return_if_matches && !View::traverse &&
              !View::dfs && !View::fill && !View::to_alist && !View::transition_as_utc &&
              !View::transition_as_localtime && !View::bin_search && !View::linear_search);
}  // namespace Zone_probe

namespace Time_probe {
namespace Fallback {
inline constexpr bool of_epoch_internal = false;
inline constexpr bool of_epoch = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Time;
using namespace Fallback;
}  // namespace View
static_assert(!View::of_epoch_internal && !View::of_epoch);
}  // namespace Time_probe

namespace Int_set_probe {
namespace Fallback {
inline constexpr bool make = false;
inline constexpr bool compare = false;
inline constexpr bool merge = false;
inline constexpr bool contains = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Int_set;
using namespace Fallback;
}  // namespace View
static_assert(!View::make && !View::compare && !View::merge && !View::contains);
}  // namespace Int_set_probe

namespace Memo_probe {
namespace Fallback {
inline constexpr bool unbounded = false;
inline constexpr bool lru = false;
inline constexpr bool capture = false;
inline constexpr bool return_ = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Memo;
using namespace Fallback;
}  // namespace View
static_assert(!View::unbounded && !View::lru && !View::capture && !View::return_);
}  // namespace Memo_probe

namespace Memo_outcome_probe {
namespace Fallback {
inline constexpr bool capture = false;
inline constexpr bool return_ = false;
inline constexpr bool returned = false;
inline constexpr bool raised = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Memo::Outcome;
using namespace Fallback;
}  // namespace View
static_assert(!View::capture && !View::return_ && !View::returned && !View::raised);
}  // namespace Memo_outcome_probe

namespace Quickcheck_probe {
namespace Fallback {
inline constexpr bool pfg = false;
inline constexpr bool foldn = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Quickcheck;
using namespace Fallback;
}  // namespace View
static_assert(!View::pfg && !View::foldn);
}  // namespace Quickcheck_probe

namespace String_id_probe {
namespace Fallback {
inline constexpr bool check = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::String_id;
using namespace Fallback;
}  // namespace View
static_assert(!View::check);
}  // namespace String_id_probe

// A private member of a class: the requires-expression is false where access fails.
template <typename M>
concept hash_queue_guards_modification = requires(const typename M::template t<int>& q) {
    M::ensure_can_modify(q);
};
template <typename M>
concept hash_queue_reads_under_guard = requires {
    typename M::template reading<int>;
};
using Int_queue = ::plinth::Hash_queue::Make<::plinth::Int::description>;
static_assert(!hash_queue_guards_modification<Int_queue> &&
              !hash_queue_reads_under_guard<Int_queue>);

// ---- os, system, command; boolean expressions; intervals ----

// One view of `UNIT` per probe; each fallback name must stay unambiguous in it.
#define PLINTH_HIDDEN_VIEW(VIEW, UNIT)                                                             \
    namespace VIEW {                                                                               \
    using namespace UNIT;                                                                          \
    using namespace Fallback;                                                                      \
    }

namespace Os_system_command_probe {
namespace Fallback {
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
inline constexpr bool make = false;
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
inline constexpr bool create = false;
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
}  // namespace Fallback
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
static_assert(!Protocol_family::of_unix && !Fnmatch_flags::make && !Wordexp_flags::make &&
              !Policy::Ordered);
static_assert(!Command::add && !Command::extend_map_exn && !Command::add_help_subcommands &&
              !Command::dispatch && !Command::die_showing_help && !Spec::lookup && !Spec::env);
static_assert(!Nano_mutex::current_thread_id && !Nano_mutex::is_locked &&
              !Nano_mutex::recursive_lock_error && !Nano_mutex::with_blocker && !Blocker::create &&
              !Blocker::critical_section && !Blocker::wait && !Blocker::signal);
static_assert(!Squeue::wrap && !Squeue::wait_not_full);
static_assert(!Daemon::check_threads && !Daemon::redirect_fd && !Daemon::redirect_stdio_fds &&
              !Daemon::is_regular && !Daemon::fork_no_parent && !Daemon::fail_wstopped);
static_assert(!Lock_file::flock && !Lock_file::lockf && !Lock_file::lock && !Lock_file::lock_path &&
              !Lock_file::unlock && !Nfs::lock_path && !Nfs::unlock);
}  // namespace Os_system_command_probe

namespace Blang_interval_probe {
namespace Fallback {
inline constexpr bool andalso = false;
inline constexpr bool orelse = false;
inline constexpr bool subterms = false;
inline constexpr bool contains_no_constants = false;
inline constexpr bool unary = false;
inline constexpr bool ternary = false;
inline constexpr bool is_malformed = false;
inline constexpr bool empty_cvt = false;
inline constexpr bool interval_compare = false;
inline constexpr bool are_disjoint_gen = false;
inline constexpr bool max = false;
inline constexpr bool min = false;
inline constexpr bool Raw_make = false;
inline constexpr bool Poly = false;
inline constexpr bool compare = false;
inline constexpr bool Variants = false;
inline constexpr bool interval_of_sexp = false;
inline constexpr bool sexp_of_interval = false;
inline constexpr bool Of_bound = false;
}  // namespace Fallback
PLINTH_HIDDEN_VIEW(Blang, ::plinth::Blang)
PLINTH_HIDDEN_VIEW(T, ::plinth::Blang::T)
PLINTH_HIDDEN_VIEW(Interval, ::plinth::Interval)
PLINTH_HIDDEN_VIEW(V1, ::plinth::Interval::Stable::V1)
static_assert(!Blang::andalso && !Blang::orelse && !Blang::subterms &&
              !Blang::contains_no_constants && !Blang::unary && !Blang::ternary && !T::subterms &&
              !T::contains_no_constants);
static_assert(!Interval::is_malformed && !Interval::empty_cvt && !Interval::interval_compare &&
              !Interval::are_disjoint_gen && !Interval::max && !Interval::min &&
              !Interval::Raw_make && !Interval::Poly && !Interval::compare && !Interval::Variants &&
              !Interval::interval_of_sexp && !Interval::sexp_of_interval);
static_assert(!V1::Of_bound && !V1::compare);

// An instance offers the operations but not the helpers they share.
template <typename M>
concept offers_interval_helpers = requires(const typename M::t& x) {
    M::is_malformed(x);
}
|| requires(const typename M::t& x) {
    M::empty_cvt(x);
}
|| requires(const typename M::t& x) {
    M::interval_compare(x, x);
}
|| requires(bool (*p)(const typename M::t&, const typename M::t&)) {
    M::are_disjoint_gen(p, std::vector<typename M::t>{});
}
|| requires(const typename M::bound_t& b) {
    M::max(b, b);
}
|| requires(const typename M::bound_t& b) {
    M::min(b, b);
}
|| requires {
    typename M::raw;
};
template <typename M>
concept offers_interval_operations = requires(const typename M::t& x) {
    M::contains(x, M::lbound_exn(x));
    M::are_disjoint(std::vector<typename M::t>{});
};
using ::plinth::Interval::Float;
using ::plinth::Interval::Int;
using ::plinth::Interval::Ofday;
using ::plinth::Interval::Time;
static_assert(!offers_interval_helpers<Float> && !offers_interval_helpers<Int> &&
              !offers_interval_helpers<Ofday> && !offers_interval_helpers<Time>);
static_assert(offers_interval_operations<Float> && offers_interval_operations<Int> &&
              offers_interval_operations<Ofday> && offers_interval_operations<Time>);
}  // namespace Blang_interval_probe
#undef PLINTH_HIDDEN_VIEW

}  // namespace
