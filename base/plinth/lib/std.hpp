/*
 * Builds one public namespace out of many headers, almost wholly by using-directives and namespace
 * aliases, so a name reached here denotes the same entity as in its home namespace and values pass
 * freely between the two. `Time::Ofday` and `Time::Date` are real namespaces instead, because an
 * alias could not take added functions; each pulls in its base module and declares its extras,
 * defined in the matching source file. The top-level `Date` therefore aliases `Time::Date`, which
 * must come first, while `Zone` points straight at the base module. `Substring` and `Bigsubstring`
 * arrive by using-declarations, which cannot name a namespace.
 */
#pragma once

// The base library as programs see it: the internal prelude, `Time` with its zone, span,
// time-of-day and date modules (the last two extended with the machine zone's operations),
// `sec`, and the library's modules under their public names (a `Plinth_` prefix dropped). The
// frozen forms (`Stable`), `Ref` and the other package-only modules are not in it.
//
// Reach it through an alias and qualified names (`namespace Std = plinth::Std;`, then
// `Std::List`, `Std::printf`). A using-directive cannot hide a global function: under one,
// `round`, `printf`, `fprintf`, `scanf`, `sscanf` and `fscanf` meet the C library's functions
// of those names, so `round(2.5)` is ambiguous and `printf("hi\n")` is the C one.

#include <string>
#include <string_view>

#include "base/plinth/lib/bytes/bigbuffer.hpp"
#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/bytes/bigstring_marshal.hpp"
#include "base/plinth/lib/bytes/binary_packing.hpp"
#include "base/plinth/lib/bytes/crc.hpp"
#include "base/plinth/lib/bytes/substring.hpp"
#include "base/plinth/lib/bytes/substring_intf.hpp"
#include "base/plinth/lib/bytes/unpack_buffer.hpp"
#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/containers/bag.hpp"
#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/doubly_linked.hpp"
#include "base/plinth/lib/containers/hash_heap.hpp"
#include "base/plinth/lib/containers/hash_queue.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/plinth/lib/containers/space_safe_tuple.hpp"
#include "base/plinth/lib/containers/tuple.hpp"
#include "base/plinth/lib/containers/union_find.hpp"
#include "base/plinth/lib/containers/unit.hpp"
#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/core/commutative_group.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/floatable.hpp"
#include "base/plinth/lib/core/fn.hpp"
#include "base/plinth/lib/core/force_once.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/int_replace_polymorphic_compare.hpp"
#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/core/no_polymorphic_compare.hpp"
#include "base/plinth/lib/core/only_in_test.hpp"
#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/plinth_field.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/core/runtime_stdlib.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/core/source_code_position.hpp"
#include "base/plinth/lib/core/staged.hpp"
#include "base/plinth/lib/core/stringable.hpp"
#include "base/plinth/lib/core/univ.hpp"
#include "base/plinth/lib/lists/container.hpp"
#include "base/plinth/lib/lists/heap.hpp"
#include "base/plinth/lib/lists/std_modules.hpp"
#include "base/plinth/lib/numbers/bucket.hpp"
#include "base/plinth/lib/numbers/byte_units.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/float_intf.hpp"
#include "base/plinth/lib/numbers/float_robust_compare.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "base/plinth/lib/numbers/int_intf.hpp"
#include "base/plinth/lib/numbers/interfaces.hpp"
#include "base/plinth/lib/numbers/plinth_sexp.hpp"
#include "base/plinth/lib/numbers/word_size.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/plinth_printexc.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/prelude/std_internal.hpp"
#include "base/plinth/lib/system/backtrace.hpp"
#include "base/plinth/lib/system/daemon.hpp"
#include "base/plinth/lib/system/heap_block.hpp"
#include "base/plinth/lib/system/linux_ext.hpp"
#include "base/plinth/lib/system/lock_file.hpp"
#include "base/plinth/lib/system/nano_mutex.hpp"
#include "base/plinth/lib/system/plinth_arg.hpp"
#include "base/plinth/lib/system/plinth_gc.hpp"
#include "base/plinth/lib/system/plinth_mutex.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/plinth/lib/system/plinth_weak.hpp"
#include "base/plinth/lib/system/squeue.hpp"
#include "base/plinth/lib/system/thread_safe_queue.hpp"
#include "base/plinth/lib/system/timer.hpp"
#include "base/plinth/lib/system/version_util.hpp"
#include "base/plinth/lib/text/identifiable.hpp"
#include "base/plinth/lib/text/string_escaping.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/month.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/weekday.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/plinth/lib/utility/blang_bin.hpp"
#include "base/plinth/lib/utility/bounded_int_table.hpp"
#include "base/plinth/lib/utility/dequeue.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"
#include "base/plinth/lib/utility/host_and_port.hpp"
#include "base/plinth/lib/utility/int_set.hpp"
#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/plinth/lib/utility/memo.hpp"
#include "base/plinth/lib/utility/piecewise_linear.hpp"
#include "base/plinth/lib/utility/quickcheck.hpp"
#include "base/plinth/lib/utility/set_once.hpp"
#include "base/plinth/lib/utility/string_id.hpp"
#include "base/plinth/lib/utility/unique_id.hpp"
#include "base/plinth/lib/utility/univ_map.hpp"
#include "base/wirepack/lib/std.hpp"

namespace plinth::Std {

using namespace Std_internal;

// The time module with its companions; `Ofday` and `Date` gain the operations that read the
// machine's zone (`Zone::machine_zone`).
namespace Time {
using namespace ::plinth::Time;
namespace Zone = ::plinth::Zone;
namespace Span = ::plinth::Span;
namespace Ofday {
using namespace ::plinth::Ofday;
// The time of day of the current time.
::plinth::Ofday::t now();
}  // namespace Ofday
namespace Date {
using namespace ::plinth::Date;
// The date of `time`.
::plinth::Date::t of_time(::plinth::Time::t time);
// The date of the current time.
::plinth::Date::t today();
// The date's local midnight broken down by the C library's local time (which follows `TZ`)
// and formatted with its strftime.
std::string format(const ::plinth::Date::t& date, const std::string& fmt);
}  // namespace Date
}  // namespace Time

// `Span.of_sec`.
inline constexpr ::plinth::Span::t sec(double x) {
    // Being constexpr, a call with a constant such as `sec(1.5)` can initialise a constexpr span;
    // a fractional argument is passed on as a double, not cut to whole seconds.
    return ::plinth::Span::of_sec(x);
}

namespace Command = ::plinth::Command;
namespace Commutative_group = ::plinth::Commutative_group;
namespace Arg = ::plinth::Plinth_arg;
namespace Backtrace = ::plinth::Backtrace;
namespace Bag = ::plinth::Bag;
namespace Bigbuffer = ::plinth::Bigbuffer;
namespace Bigstring = ::plinth::Bigstring;
using ::plinth::Bigsubstring;
namespace Wirepack = ::wirepack;
namespace Binable = ::plinth::Binable;
namespace Linux_ext = ::plinth::Linux_ext;
namespace Bigstring_marshal = ::plinth::Bigstring_marshal;
namespace Blang = ::plinth::Blang;
namespace Binary_packing = ::plinth::Binary_packing;
namespace Bounded_int_table = ::plinth::Bounded_int_table;
namespace Bucket = ::plinth::Bucket;
namespace Byte_units = ::plinth::Byte_units;
namespace Runtime_stdlib = ::plinth::Runtime_stdlib;
namespace Condition = ::plinth::Plinth_condition;
namespace Comparable = ::plinth::Comparable;
namespace Comparator = ::plinth::Comparator;
namespace Container = ::plinth::Container;
namespace Crc = ::plinth::Crc;
namespace Date = Time::Date;
namespace Daemon = ::plinth::Daemon;
namespace Dequeue = ::plinth::Dequeue;
namespace Doubly_linked = ::plinth::Doubly_linked;
namespace Error = ::plinth::Error;
namespace Exn = ::plinth::Exn;
namespace Float = ::plinth::Float;
namespace Float_intf = ::plinth::Float_intf;
namespace Force_once = ::plinth::Force_once;
namespace Fqueue = ::plinth::Fqueue;
namespace Filename = ::plinth::Plinth_filename;
namespace Floatable = ::plinth::Floatable;
namespace Fn = ::plinth::Fn;
namespace Gc = ::plinth::Plinth_gc;
namespace Hash_queue = ::plinth::Hash_queue;
namespace Hash_heap = ::plinth::Hash_heap;
namespace Hash_set = ::plinth::Hash_set;
namespace Hashable = ::plinth::Hashable;
namespace Heap = ::plinth::Heap;
namespace Heap_block = ::plinth::Heap_block;
namespace Host_and_port = ::plinth::Host_and_port;
namespace Identifiable = ::plinth::Identifiable;
namespace In_channel = ::plinth::In_channel;
namespace Info = ::plinth::Info;
namespace Int63 = ::plinth::Int63;
namespace Int_intf = ::plinth::Int_intf;
namespace Int_replace_polymorphic_compare = ::plinth::Int_replace_polymorphic_compare;
namespace Int_set = ::plinth::Int_set;
namespace Interfaces = ::plinth::Interfaces;
namespace Interval = ::plinth::Interval;
namespace Field = ::plinth::Plinth_field;
namespace Lock_file = ::plinth::Lock_file;
namespace Memo = ::plinth::Memo;
namespace Monad = ::plinth::Monad;
namespace Month = ::plinth::Month;
namespace Mutex = ::plinth::Plinth_mutex;
namespace Nano_mutex = ::plinth::Nano_mutex;
namespace No_polymorphic_compare = ::plinth::No_polymorphic_compare;
namespace Only_in_test = ::plinth::Only_in_test;
namespace Option = ::plinth::Option;
namespace Or_error = ::plinth::Or_error;
namespace Out_channel = ::plinth::Out_channel;
namespace Pid = ::plinth::Pid;
namespace Piecewise_linear = ::plinth::Piecewise_linear;
namespace Polymorphic_compare = ::plinth::Polymorphic_compare;
namespace Pretty_printer = ::plinth::Pretty_printer;
namespace Printexc = ::plinth::Plinth_printexc;
namespace Printf = ::plinth::Plinth_printf;
namespace Quickcheck = ::plinth::Quickcheck;
namespace Result = ::plinth::Result;
namespace Robustly_comparable = ::plinth::Robustly_comparable;
namespace Set_once = ::plinth::Set_once;
namespace Sexpable = ::plinth::Sexpable;
namespace Sexp_option = ::plinth::Plinth_sexp::Sexp_option;
namespace Signal = ::plinth::Signal;
namespace Source_code_position = ::plinth::Source_code_position;
namespace Space_safe_tuple_T2 = ::plinth::Space_safe_tuple::T2;
namespace Space_safe_tuple_T3 = ::plinth::Space_safe_tuple::T3;
namespace Squeue = ::plinth::Squeue;
namespace Staged = ::plinth::Staged;
namespace Std_modules = ::plinth::Std_modules;
namespace Stringable = ::plinth::Stringable;
namespace String_id = ::plinth::String_id;
using ::plinth::Substring;
namespace Substring_intf = ::plinth::Substring_intf;
namespace Thread = ::plinth::Plinth_thread;
namespace Thread_safe_queue = ::plinth::Thread_safe_queue;
namespace Timer = ::plinth::Timer;
namespace Tuple = ::plinth::Tuple;
namespace Tuple2 = ::plinth::Tuple::T2;
namespace Tuple3 = ::plinth::Tuple::T3;
namespace Union_find = ::plinth::Union_find;
namespace Unique_id = ::plinth::Unique_id;
namespace Unit = ::plinth::Unit;
namespace Univ = ::plinth::Univ;
namespace Univ_map = ::plinth::Univ_map;
namespace Unix = ::plinth::Plinth_unix;
namespace Unpack_buffer = ::plinth::Unpack_buffer;
namespace Version_util = ::plinth::Version_util;
namespace Weak = ::plinth::Plinth_weak;
namespace Weekday = ::plinth::Weekday;
namespace Word_size = ::plinth::Word_size;
namespace Zone = ::plinth::Zone;

}  // namespace plinth::Std
