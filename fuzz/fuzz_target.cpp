#include "fuzz/fuzz_target.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/sexp/core/exn_converter.hpp"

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
    std::fprintf(stderr, "fuzz: property broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    // A property checked on a refusal names the exception refused.
    if (const std::exception_ptr e = std::current_exception()) {
        std::fprintf(stderr, "fuzz: while handling: %s\n",
                     parenlib::Conv::exn_to_string(e).c_str());
    }
    std::abort();
}

}  // namespace fuzz
