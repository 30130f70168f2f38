/*
 * Throws the heap's exceptions from plain functions and registers an s-expression rendering for
 * the empty-heap one.
 */
#include "base/plinth/lib/lists/heap.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Heap::detail {

void raise_failure(const char* message) {
    throw parenlib::Failure(message);
}

void raise_changed_while_comparing() {
    raise_failure("It is an error to modify a Heap.t while comparing its elements.");
}

void raise_assert() {
    // `__LINE__` expands here, so the reported position is this line whichever caller's check
    // failed.
    throw parenlib::Assert_failure("heap", __LINE__, 0);
}

void init() {
    parenlib::Conv::Exn_converter::add_auto<Empty>(
        [](const Empty&) { return parenlib::Sexp::atom("heap.Empty"); });
}

}  // namespace plinth::Heap::detail
