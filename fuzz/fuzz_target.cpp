#include "fuzz/fuzz_target.hpp"

#include <cstdio>
#include <cstdlib>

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
    std::abort();
}

}  // namespace fuzz
