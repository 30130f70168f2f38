/*
 * Holds the single process-wide handler limit and the non-template failure paths that the cell
 * templates call.
 */
#include "concurrency/kernel/core/raw_ivar.hpp"

namespace nimbic::Raw_ivar {

std::optional<int64_t>& debug_bag_limit() {
    static std::optional<int64_t> limit;
    return limit;
}

void debug_bag_check(int64_t length) {
    // Reaching the limit already fails: with a limit of 3, a count of 3 raises, 2 passes.
    if (debug_bag_limit() && length >= *debug_bag_limit()) {
        throw parenlib::Assert_failure("raw_ivar", __LINE__, 0);
    }
}

void fail_fill_of_full() {
    plinth::Error::failwiths("Ivar.fill of full ivar", plinth::unit{}, [](plinth::unit) {
        return parenlib::Sexp::list({parenlib::Sexp::atom("Full"), parenlib::Sexp::atom("_")});
    });
}

void fail_not_in_bag() {
    throw plinth::Doubly_linked::Elt_does_not_belong_to_list();
}

}  // namespace nimbic::Raw_ivar
