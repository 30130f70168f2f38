/*
 * Sets up the library once per process: process-wide settings first, then the two libraries it
 * builds on, then the modules' own exception converters and tables. Later calls do nothing, and
 * calls made at the same time wait until the first has finished. The order of the steps matters,
 * because later ones add to what earlier ones set up.
 */
#include "base/plinth/lib/init.hpp"

#include <mutex>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/bytes/binary_packing.hpp"
#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/containers/doubly_linked.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/map_tree.hpp"
#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/containers/set_tree.hpp"
#include "base/plinth/lib/containers/stack.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/process_exit.hpp"
#include "base/plinth/lib/core/with_return.hpp"
#include "base/plinth/lib/lists/heap.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/plinth/lib/prelude/common.hpp"
#include "base/plinth/lib/system/malloc_policy.hpp"
#include "base/plinth/lib/system/plinth_gc.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"
#include "base/plinth/lib/utility/set_once.hpp"
#include "base/sexp/init.hpp"
#include "base/wirepack/lib/init.hpp"

namespace plinth {

void init() {
    static std::once_flag once;
    // If a step throws, the flag stays unset and the exception reaches the caller; the next call
    // then runs every step again from the top. No step may call `init` itself, since a nested call
    // on the same flag can deadlock.
    std::call_once(once, [] {
        // Comes first, so that whatever the later steps allocate is allocated after it.
        Malloc_policy::apply();
        Process_exit::detail::install();
        // Must come before the modules below: With_return, for one, adds its converter to a
        // registry that belongs to parenlib.
        parenlib::init();
        wirepack::init();
        // Each module that registers exception converters or builds constant tables adds
        // its initialisation here, in dependency order.
        With_return::detail::init();
        // Exceptions are rendered by their registered converter only once their module's step has
        // run; an early exit, for example, shows as (Return) from here on.
        Plinth_list::detail::init();
        Heap::detail::init();
        Exn::detail::register_exn_converters();
        Info::detail::register_exn_converter();
        Plinth_hashtbl::register_exceptions();
        Doubly_linked::register_exceptions();
        Plinth_queue::register_exceptions();
        Plinth_stack::register_exceptions();
        Plinth_set::Tree0::register_exceptions();
        Plinth_map::Tree0::register_exceptions();
        Common::detail::init();
        Plinth_filename::detail::init();
        Plinth_unix::register_exceptions();
        Bigstring::detail::init();
        Span::register_exceptions();
        Zone::register_exceptions();
        Time::register_exceptions();
        Fqueue::register_exceptions();
        Command::register_exceptions();
        Binary_packing::register_exceptions();
        Plinth_gc::init();
        Set_once::detail::register_exceptions();
        // These printers are registered by name as plain strings, so the compiler will not notice
        // when a printer is renamed or removed and this list is left as it was.
        for (const char* name : {"Plinth.Span.pp", "Plinth.Ofday.pp", "Plinth.Date.pp",
                                 "Plinth.Zone.pp", "Plinth.Time.pp", "Plinth.Host_and_port.pp"}) {
            Pretty_printer::register_(name);
        }
    });
}

}  // namespace plinth
