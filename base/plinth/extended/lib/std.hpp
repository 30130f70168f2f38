#pragma once

// The base library and its extension as programs see them: `namespace Std =
// plinth_extended::Std;` and then `Std::List`, `Std::Command`, ... Every name that this
// namespace declares takes precedence over the base umbrella's (`plinth::Std`) entry of that
// name, and every other name resolves to the base umbrella's, which the namespace opens.
// Reach it qualified: a using-directive of it puts both umbrellas' `List` side by side, and C++
// then calls the name ambiguous.
//
// A merged module opens the base module and then the extension module. Where both declare a
// name, the extension's member is declared here again (a using-declaration of the very
// entity), since opening both would merge the two overload sets instead of hiding the base's.
// Nested modules of either side are offered as they are, but for `Unix::Env`. The other
// entries are the extension's modules under their own names. `Crit_bit`, `Generic`,
// `Patience_diff`, `Selector`, `Type`, `Uuid`, `Extended_monad`, `Malloc` and the extension
// modules behind the merged ones are not entries: they are reached as `plinth_extended::Uuid`
// and the like.

#include "base/plinth/extended/lib/command/annotated_field.hpp"
#include "base/plinth/extended/lib/command/deprecated_command.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_complete.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_help.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_version.hpp"
#include "base/plinth/extended/lib/command/deprecated_fcommand.hpp"
#include "base/plinth/extended/lib/command/deprecated_service_command.hpp"
#include "base/plinth/extended/lib/command/documented_match_statement.hpp"
#include "base/plinth/extended/lib/command/flags_ext.hpp"
#include "base/plinth/extended/lib/command/service_command.hpp"
#include "base/plinth/extended/lib/containers/bitarray.hpp"
#include "base/plinth/extended/lib/containers/cache.hpp"
#include "base/plinth/extended/lib/containers/cbuffer.hpp"
#include "base/plinth/extended/lib/containers/fold_map.hpp"
#include "base/plinth/extended/lib/containers/iter.hpp"
#include "base/plinth/extended/lib/containers/lazy_list.hpp"
#include "base/plinth/extended/lib/containers/lazy_m.hpp"
#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"
#include "base/plinth/extended/lib/containers/list_zipper.hpp"
#include "base/plinth/extended/lib/containers/multi_map.hpp"
#include "base/plinth/extended/lib/containers/random_selection.hpp"
#include "base/plinth/extended/lib/containers/sampler.hpp"
#include "base/plinth/extended/lib/containers/search_foo.hpp"
#include "base/plinth/extended/lib/containers/trie.hpp"
#include "base/plinth/extended/lib/core/alternating_primary_backup_assignment.hpp"
#include "base/plinth/extended/lib/core/bin_io_utils.hpp"
#include "base/plinth/extended/lib/core/extended_array.hpp"
#include "base/plinth/extended/lib/core/extended_common.hpp"
#include "base/plinth/extended/lib/core/extended_exn.hpp"
#include "base/plinth/extended/lib/core/extended_float.hpp"
#include "base/plinth/extended/lib/core/extended_fn.hpp"
#include "base/plinth/extended/lib/core/extended_gc.hpp"
#include "base/plinth/extended/lib/core/extended_hashtbl.hpp"
#include "base/plinth/extended/lib/core/extended_int.hpp"
#include "base/plinth/extended/lib/core/extended_int32.hpp"
#include "base/plinth/extended/lib/core/extended_int63.hpp"
#include "base/plinth/extended/lib/core/extended_int64.hpp"
#include "base/plinth/extended/lib/core/extended_list.hpp"
#include "base/plinth/extended/lib/core/extended_memo.hpp"
#include "base/plinth/extended/lib/core/extended_nativeint.hpp"
#include "base/plinth/extended/lib/core/extended_result.hpp"
#include "base/plinth/extended/lib/core/extended_time.hpp"
#include "base/plinth/extended/lib/core/number.hpp"
#include "base/plinth/extended/lib/core/or_exn.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/extended/lib/procfs/procfs_fd.hpp"
#include "base/plinth/extended/lib/procfs/procfs_limits.hpp"
#include "base/plinth/extended/lib/procfs/procfs_loadavg.hpp"
#include "base/plinth/extended/lib/procfs/procfs_meminfo.hpp"
#include "base/plinth/extended/lib/procfs/procfs_mounts.hpp"
#include "base/plinth/extended/lib/procfs/procfs_net_dev.hpp"
#include "base/plinth/extended/lib/procfs/procfs_process.hpp"
#include "base/plinth/extended/lib/procfs/procfs_queries.hpp"
#include "base/plinth/extended/lib/procfs/procfs_route.hpp"
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"
#include "base/plinth/extended/lib/procfs/procfs_status.hpp"
#include "base/plinth/extended/lib/procfs/procfs_uptime.hpp"
#include "base/plinth/extended/lib/procfs/sys_utils_cpu_use.hpp"
#include "base/plinth/extended/lib/system/bench/bench.hpp"
#include "base/plinth/extended/lib/system/bench/bench_report.hpp"
#include "base/plinth/extended/lib/system/bench/bench_sample.hpp"
#include "base/plinth/extended/lib/system/bench/posix_clock.hpp"
#include "base/plinth/extended/lib/system/debug/exception_check.hpp"
#include "base/plinth/extended/lib/system/debug/low_level_debug.hpp"
#include "base/plinth/extended/lib/system/debug/runtime_blockout_detector.hpp"
#include "base/plinth/extended/lib/system/files/atomic_edit.hpp"
#include "base/plinth/extended/lib/system/files/editor.hpp"
#include "base/plinth/extended/lib/system/files/extended_filename.hpp"
#include "base/plinth/extended/lib/system/files/find.hpp"
#include "base/plinth/extended/lib/system/files/linebuf.hpp"
#include "base/plinth/extended/lib/system/files/readline.hpp"
#include "base/plinth/extended/lib/system/files/shell_file_commands.hpp"
#include "base/plinth/extended/lib/system/log/logger.hpp"
#include "base/plinth/extended/lib/system/log/loggers.hpp"
#include "base/plinth/extended/lib/system/log/syslog.hpp"
#include "base/plinth/extended/lib/system/net/net_utils.hpp"
#include "base/plinth/extended/lib/system/net/sendmail.hpp"
#include "base/plinth/extended/lib/system/net/sntp.hpp"
#include "base/plinth/extended/lib/system/net/tcp.hpp"
#include "base/plinth/extended/lib/system/process/environment.hpp"
#include "base/plinth/extended/lib/system/process/extended_unix_spawn.hpp"
#include "base/plinth/extended/lib/system/process/fd_leak_check.hpp"
#include "base/plinth/extended/lib/system/process/line_buffer.hpp"
#include "base/plinth/extended/lib/system/process/process.hpp"
#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/extended/lib/system/process/sys_utils.hpp"
#include "base/plinth/extended/lib/system/process/timed_function.hpp"
#include "base/plinth/extended/lib/system/process/unix_utils.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_linux.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_linux_bin.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_sys.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_unix.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_unix_bin.hpp"
#include "base/plinth/extended/lib/system/threads/extended_thread.hpp"
#include "base/plinth/extended/lib/system/threads/rw_mutex.hpp"
#include "base/plinth/extended/lib/system/threads/semaphore.hpp"
#include "base/plinth/extended/lib/system/threads/update_queue.hpp"
#include "base/plinth/extended/lib/text/ascii_table.hpp"
#include "base/plinth/extended/lib/text/color_print.hpp"
#include "base/plinth/extended/lib/text/color_print_bin.hpp"
#include "base/plinth/extended/lib/text/console.hpp"
#include "base/plinth/extended/lib/text/console_escape.hpp"
#include "base/plinth/extended/lib/text/csv_writer.hpp"
#include "base/plinth/extended/lib/text/english.hpp"
#include "base/plinth/extended/lib/text/extended_sexp.hpp"
#include "base/plinth/extended/lib/text/extended_sexp_records.hpp"
#include "base/plinth/extended/lib/text/extended_string.hpp"
#include "base/plinth/extended/lib/text/extra_fields.hpp"
#include "base/plinth/extended/lib/text/pp.hpp"
#include "base/plinth/extended/lib/text/printc.hpp"
#include "base/plinth/extended/lib/text/readline_input_loop.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/std.hpp"

namespace plinth_extended::Std {

// Names this namespace does not declare.
using namespace ::plinth::Std;

using ::plinth_extended::Extended_common::run_main;
using ::plinth_extended::Extended_common::write_wrap;

namespace Alternating_primary_backup_assignment =
    ::plinth_extended::Alternating_primary_backup_assignment;

namespace Array {
using namespace ::plinth::Plinth_array;
using namespace ::plinth_extended::Extended_array;
using ::plinth_extended::Extended_array::foldi;
}  // namespace Array

namespace Ascii_table = ::plinth_extended::Ascii_table;
namespace Atomic_edit = ::plinth_extended::Atomic_edit;
namespace Bench = ::plinth_extended::Bench;
namespace Bin_io_utils = ::plinth_extended::Bin_io_utils;
namespace Bitarray = ::plinth_extended::Bitarray;
namespace Cache = ::plinth_extended::Cache;
namespace Cbuffer = ::plinth_extended::Cbuffer;
namespace Color_print = ::plinth_extended::Color_print;
namespace Console = ::plinth_extended::Console;
namespace Csv_writer = ::plinth_extended::Csv_writer;

// The base umbrella's `Date` (with its `format`, the date first), then the extension's:
// `format` takes the pattern first.
namespace Date {
using namespace ::plinth::Std::Date;
using namespace ::plinth_extended::Extended_time::Date_ext;
using ::plinth_extended::Extended_time::Date_ext::format;
}  // namespace Date

namespace Deprecated_command = ::plinth_extended::Deprecated_command;
namespace Deprecated_fcommand = ::plinth_extended::Deprecated_fcommand;
namespace Deprecated_service_command = ::plinth_extended::Deprecated_service_command;
namespace Documented_match_statement = ::plinth_extended::Documented_match_statement;
namespace English = ::plinth_extended::English;
namespace Environment = ::plinth_extended::Environment;
namespace Exception_check = ::plinth_extended::Exception_check;

namespace Exn {
using namespace ::plinth::Std::Exn;
using namespace ::plinth_extended::Extended_exn;
using ::plinth_extended::Extended_exn::to_string;
}  // namespace Exn

namespace Extra_fields = ::plinth_extended::Extra_fields;
namespace Fd_leak_check = ::plinth_extended::Fd_leak_check;

namespace Filename {
using namespace ::plinth::Std::Filename;
using namespace ::plinth_extended::Extended_filename;
}  // namespace Filename

namespace Find = ::plinth_extended::Find;
namespace Fold_map = ::plinth_extended::Fold_map;

namespace Float {
using namespace ::plinth::Std::Float;
using namespace ::plinth_extended::Extended_float;
using ::plinth_extended::Extended_float::to_string_hum;
}  // namespace Float

namespace Fn {
using namespace ::plinth::Std::Fn;
using namespace ::plinth_extended::Extended_fn;
}  // namespace Fn

namespace Gc {
using namespace ::plinth::Std::Gc;
using namespace ::plinth_extended::Extended_gc;
}  // namespace Gc

namespace Hashtbl {
using namespace ::plinth::Plinth_hashtbl;
using namespace ::plinth_extended::Extended_hashtbl;
}  // namespace Hashtbl

namespace Int {
using namespace ::plinth::Int;
using namespace ::plinth_extended::Extended_int;
}  // namespace Int

namespace Int32 {
using namespace ::plinth::Int32;
using namespace ::plinth_extended::Extended_int32;
}  // namespace Int32

namespace Int63 {
using namespace ::plinth::Std::Int63;
using namespace ::plinth_extended::Extended_int63;
}  // namespace Int63

namespace Int64 {
using namespace ::plinth::Int64;
using namespace ::plinth_extended::Extended_int64;
}  // namespace Int64

namespace Lazy_sequence = ::plinth_extended::Lazy_sequence;
namespace Low_level_debug = ::plinth_extended::Low_level_debug;

namespace Nativeint {
using namespace ::plinth::Nativeint;
using namespace ::plinth_extended::Extended_nativeint;
}  // namespace Nativeint

namespace Number = ::plinth_extended::Number;

namespace Thread {
using namespace ::plinth::Std::Thread;
using namespace ::plinth_extended::Extended_thread;
}  // namespace Thread

namespace Timed_function = ::plinth_extended::Timed_function;
namespace Iter = ::plinth_extended::Iter;
namespace Lazy_list = ::plinth_extended::Lazy_list;
namespace Lazy_m = ::plinth_extended::Lazy_m;
namespace Linebuf = ::plinth_extended::Linebuf;

namespace Linux_ext {
using namespace ::plinth::Std::Linux_ext;
using namespace ::plinth_extended::Extended_linux;
}  // namespace Linux_ext

// The base umbrella's list module, its `take_while`, `equal` and `compare` hidden by the
// extension's.
namespace List {
using namespace ::plinth::Std::List;
using namespace ::plinth_extended::Extended_list;
using ::plinth_extended::Extended_list::compare;
using ::plinth_extended::Extended_list::equal;
using ::plinth_extended::Extended_list::t;
using ::plinth_extended::Extended_list::take_while;
}  // namespace List

namespace List_zipper = ::plinth_extended::List_zipper;
namespace Logger = ::plinth_extended::Logger;
namespace Loggers = ::plinth_extended::Loggers;

namespace Memo {
using namespace ::plinth::Std::Memo;
using namespace ::plinth_extended::Extended_memo;
}  // namespace Memo

namespace Multi_map = ::plinth_extended::Multi_map;
namespace Net_utils = ::plinth_extended::Net_utils;
namespace Or_exn = ::plinth_extended::Or_exn;
namespace Pp = ::plinth_extended::Pp;
namespace Printc = ::plinth_extended::Printc;
namespace Process = ::plinth_extended::Process;
namespace Procfs = ::plinth_extended::Procfs;
namespace Posix_clock = ::plinth_extended::Posix_clock;
namespace Random_selection = ::plinth_extended::Random_selection;
namespace Readline = ::plinth_extended::Readline;

namespace Result {
using namespace ::plinth::Std::Result;
using namespace ::plinth_extended::Extended_result;
}  // namespace Result

namespace Runtime_blockout_detector = ::plinth_extended::Runtime_blockout_detector;
namespace Rw_mutex = ::plinth_extended::Rw_mutex;
namespace Sampler = ::plinth_extended::Sampler;
namespace Search_foo = ::plinth_extended::Search_foo;
namespace Semaphore = ::plinth_extended::Semaphore;
namespace Sendmail = ::plinth_extended::Sendmail;
namespace Service_command = ::plinth_extended::Service_command;

// The extension's builders hide the base's, which overload them on other argument types.
namespace Sexp {
using namespace ::plinth::Std::Sexp;
using namespace ::plinth_extended::Extended_sexp;
using ::plinth_extended::Extended_sexp::atom;
using ::plinth_extended::Extended_sexp::list;
}  // namespace Sexp

namespace Shell = ::plinth_extended::Shell;
namespace Sntp = ::plinth_extended::Sntp;

namespace String {
using namespace ::plinth::String;
using namespace ::plinth_extended::Extended_string;
}  // namespace String

namespace String_zipper = ::plinth_extended::String_zipper;

namespace Sys {
using namespace ::plinth::Plinth_sys;
using namespace ::plinth_extended::Extended_sys;
}  // namespace Sys

namespace Syslog = ::plinth_extended::Syslog;
namespace Sys_utils = ::plinth_extended::Sys_utils;
namespace Tcp = ::plinth_extended::Tcp;

// The base umbrella's time module, whose `Date` keeps the base's `format`, with the
// extension's `Date_ext` and `Span_ext`.
namespace Time {
using namespace ::plinth::Std::Time;
using namespace ::plinth_extended::Extended_time;
}  // namespace Time

namespace Trie = ::plinth_extended::Trie;

// The base's system calls; the extension's `fork_exec` and `strptime` hide the base's. The
// base's `Env` only holds the cases of its `env` request (`Replace`, `Extend`, `pairs`), so it
// is merged with the extension's `Env` module (`t`, `get`, `add`, ...): their names differ.
namespace Unix {
using namespace ::plinth::Std::Unix;
using namespace ::plinth_extended::Extended_unix;
using ::plinth_extended::Extended_unix::fork_exec;
using ::plinth_extended::Extended_unix::strptime;
namespace Env {
using namespace ::plinth::Plinth_unix::Env;
using namespace ::plinth_extended::Extended_unix::Env;
}  // namespace Env
}  // namespace Unix

namespace Unix_utils = ::plinth_extended::Unix_utils;
namespace Update_queue = ::plinth_extended::Update_queue;

}  // namespace plinth_extended::Std
