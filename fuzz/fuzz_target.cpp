/*
 * Starts the one library stack chosen at build time, and ends a run on a broken property with a
 * report on standard error.
 */
#include "fuzz/fuzz_target.hpp"

#include <cstdlib>
#include <exception>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

#ifdef CHOMPLET_FUZZ_DOMAIN
#include "domain/init.hpp"
#else
#include "game/init.hpp"
#endif

namespace fuzz {

void init() {
#ifdef CHOMPLET_FUZZ_DOMAIN
    tolvar::init();
#else
    varadezoz_aro::init();
#endif
}

void fail(std::string_view what) {
    plinth::Plinth_printf::eprintf("fuzz: property broken: %s\n", what);
    // A property checked on a refusal names the exception refused.
    if (const std::exception_ptr e = std::current_exception()) {
        plinth::Plinth_printf::eprintf(
            "fuzz: while handling: %s\n",
            parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(e)));
    }
    // Aborting, unlike throwing, gets past callers that check properties inside a `catch (...)`,
    // as `both_forms` does.
    std::abort();
}

}  // namespace fuzz
