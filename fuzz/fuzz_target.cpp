#include "fuzz/fuzz_target.hpp"

#include <cstdio>
#include <cstdlib>

#include "game/init.hpp"

namespace fuzz {

void init() {
    varadezoz_aro::init();
}

void fail(std::string_view what) {
    std::fprintf(stderr, "fuzz: property broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

}  // namespace fuzz
