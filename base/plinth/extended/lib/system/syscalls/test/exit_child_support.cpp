#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"

// A forked child holds the memory of the parent's other threads, which do not exist in it;
// the leak checker would report it when the child exits normally.
extern "C" int __lsan_is_turned_off() {
    return plinth_extended::test::in_forked_child ? 1 : 0;
}
