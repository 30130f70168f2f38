#include "base/plinth/lib/containers/hash.hpp"

#include <bit>
#include <cmath>
#include <deque>

namespace plinth::Hash {

void hash_fold(state& s, double x) noexcept {
    // Values that compare equal hash alike: both zeros, and every NaN.
    if (x == 0) {
        x = 0;
    }
    if (std::isnan(x)) {
        s.scalar(0x7FF8000000000000ULL);
        return;
    }
    s.scalar(std::bit_cast<uint64_t>(x));
}

void hash_fold(state& s, const parenlib::Sexp::t& x) {
    std::deque<const parenlib::Sexp::t*> pending{&x};
    while (!pending.empty() && s.wants_more()) {
        const parenlib::Sexp::t* e = pending.front();
        pending.pop_front();
        if (e->is_atom()) {
            s.scalar_bytes(e->text());
        } else if (s.enter(e->items().size() + 1)) {
            for (const parenlib::Sexp::t& item : e->items()) {
                if (static_cast<int64_t>(pending.size()) >= s.remaining_total()) {
                    break;  // items past the limit are never inspected
                }
                pending.push_back(&item);
            }
        }
    }
}

}  // namespace plinth::Hash
