#include "base/plinth/lib/init.hpp"

#include <mutex>

#include "base/plinth/lib/bigstring.hpp"
#include "base/plinth/lib/binary_packing.hpp"
#include "base/plinth/lib/command.hpp"
#include "base/plinth/lib/common.hpp"
#include "base/plinth/lib/doubly_linked.hpp"
#include "base/plinth/lib/exn.hpp"
#include "base/plinth/lib/fqueue.hpp"
#include "base/plinth/lib/hashtbl.hpp"
#include "base/plinth/lib/heap.hpp"
#include "base/plinth/lib/info.hpp"
#include "base/plinth/lib/malloc_policy.hpp"
#include "base/plinth/lib/map_tree.hpp"
#include "base/plinth/lib/plinth_filename.hpp"
#include "base/plinth/lib/plinth_gc.hpp"
#include "base/plinth/lib/plinth_list.hpp"
#include "base/plinth/lib/plinth_unix.hpp"
#include "base/plinth/lib/pretty_printer.hpp"
#include "base/plinth/lib/queue.hpp"
#include "base/plinth/lib/set_once.hpp"
#include "base/plinth/lib/set_tree.hpp"
#include "base/plinth/lib/span.hpp"
#include "base/plinth/lib/stack.hpp"
#include "base/plinth/lib/time.hpp"
#include "base/plinth/lib/with_return.hpp"
#include "base/plinth/lib/zone.hpp"
#include "base/sexp/init.hpp"
#include "base/wirepack/lib/init.hpp"

namespace plinth {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        Malloc_policy::apply();
        parenlib::init();
        wirepack::init();
        // Each module that registers exception converters or builds constant tables adds
        // its initialisation here, in dependency order.
        With_return::detail::init();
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
        for (const char* name : {"Plinth.Span.pp", "Plinth.Ofday.pp", "Plinth.Date.pp",
                                 "Plinth.Zone.pp", "Plinth.Time.pp", "Plinth.Host_and_port.pp"}) {
            Pretty_printer::register_(name);
        }
    });
}

}  // namespace plinth
