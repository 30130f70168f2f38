/*
 * Runs the start-up steps of the extension and of the base library beneath it, one after another
 * in the written order, once per process. Callers may come from several threads: one of them runs
 * the list while the others wait, so a normal return from `init` means that the whole list has
 * finished.
 */
#include "base/plinth/extended/lib/init.hpp"

#include <mutex>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"
#include "base/plinth/extended/lib/containers/lazy_m.hpp"
#include "base/plinth/extended/lib/core/alternating_primary_backup_assignment.hpp"
#include "base/plinth/extended/lib/core/extended_float.hpp"
#include "base/plinth/extended/lib/core/extended_int.hpp"
#include "base/plinth/extended/lib/core/extended_int32.hpp"
#include "base/plinth/extended/lib/core/extended_int63.hpp"
#include "base/plinth/extended/lib/core/extended_int64.hpp"
#include "base/plinth/extended/lib/core/extended_nativeint.hpp"
#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/plinth/extended/lib/system/files/extended_filename.hpp"
#include "base/plinth/extended/lib/system/files/linebuf.hpp"
#include "base/plinth/extended/lib/system/log/loggers.hpp"
#include "base/plinth/extended/lib/system/net/net_utils.hpp"
#include "base/plinth/extended/lib/system/net/tcp.hpp"
#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/extended/lib/system/process/fd_leak_check.hpp"
#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/extended/lib/system/process/timed_function.hpp"
#include "base/plinth/extended/lib/text/ascii_table.hpp"
#include "base/plinth/extended/lib/text/extended_sexp_records.hpp"
#include "base/plinth/extended/lib/text/extra_fields.hpp"
#include "base/plinth/lib/init.hpp"

namespace plinth_extended {

// call_once sets the flag only when the lambda returns normally. If a step throws, the exception
// reaches the caller and the next call starts the list again from the top, so steps that had
// already finished run a second time. No step may call `init` itself, because entering call_once
// again on the same flag can deadlock.
void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Stays first, because the steps below belong to modules built on the base library.
        plinth::init();
        // Each module that registers exception converters or builds constant tables adds
        // its initialisation here, in dependency order.
        Regex::detail::register_exceptions();
        Extended_int::Std::init();
        Extended_int32::Std::init();
        Extended_int63::Std::init();
        Extended_int64::Std::init();
        Extended_nativeint::Std::init();
        Extended_float::Std::init();
        // `Fraction` is part of `Extended_float` and has its own step, which runs after the
        // module's `Std`.
        Extended_float::Fraction::init();
        Alternating_primary_backup_assignment::detail::init();
        Lazy_m::detail::register_exceptions();
        Ascii_table::detail::register_exceptions();
        Extended_sexp::detail::register_exceptions();
        Extra_fields::detail::register_exceptions();
        Extended_filename::detail::init();
        Linebuf::detail::register_exceptions();
        Shell::Process::detail::register_exceptions();
        Timed_function::detail::register_exceptions();
        Deprecated_command::detail::register_exceptions();
        Net_utils::detail::register_exceptions();
        Tcp::detail::register_exceptions();
        At_exit::detail::install();
        Fd_leak_check::detail::register_exit_check();
        // The ready-made loggers exist from start-up on.
        Loggers::stderr_logger();
        // These calls are made for their effect alone; whatever they return is dropped.
        Loggers::syslog_logger();
        Loggers::null_logger();
    });
}

}  // namespace plinth_extended
