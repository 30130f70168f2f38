/*
 * Builds the basic generators on the shared random state, where an added, dropped or reordered
 * draw changes the values that follow under a fixed seed.
 */
#include "base/plinth/lib/utility/quickcheck.hpp"

#include <cmath>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth::Quickcheck {

namespace {
// Spread evenly on a logarithmic scale over [e^-15, e^15).
double pfg() {
    double u = Plinth_random::float_(1.0);
    return std::exp(u * 30.0 - 15.0);
}
}  // namespace

double fg() {
    double sign = Plinth_random::bool_() ? 1.0 : -1.0;
    return sign * pfg();
}

char cg() {
    return static_cast<char>(Plinth_random::int_(256));
}

int64_t nng() {
    double u = Plinth_random::float_(1.0);
    // Half the draws use the bound 10, a quarter 100, a fifth 1000 and the rest 10000.
    int64_t bound = u < 0.5 ? 10 : u < 0.75 ? 100 : u < 0.95 ? 1000 : 10000;
    return Plinth_random::int_(bound);
}

int64_t ig() {
    int64_t x = Plinth_random::int64(int64_t{1} << 62);
    // The complement maps 0 to -1, so the negatives mirror the non-negatives without counting zero
    // twice.
    return Plinth_random::bool_() ? x : ~x;
}

gen<std::string> sg(sg_options o) {
    return [o] {
        std::string s = String::create(o.size_gen());
        for (char& c : s) {
            c = o.char_gen();
        }
        return s;
    };
}

}  // namespace plinth::Quickcheck
