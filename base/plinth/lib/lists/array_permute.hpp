#pragma once

// In-place exchange and shuffle of array elements.

#include <cstdint>
#include <utility>
#include <vector>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Array_permute {

// Exchanges the elements at `i` and `j`; an index outside [0, length) raises
// Invalid_argument "index out of bounds" before anything moves.
template <typename T>
void swap(std::vector<T>& a, int64_t i, int64_t j);

// Shuffles `a` in place (Fisher-Yates): for i from the length down to 2, draws j uniform in
// [0, i) from `s` and exchanges positions i - 1 and j. Makes length - 1 draws; an array longer
// than 2^30 - 1 fails with Invalid_argument "Random.int" before anything moves.
template <typename T>
void permute(std::vector<T>& a, Plinth_random::State::t& s);
// As above, drawing from the default state.
template <typename T>
void permute(std::vector<T>& a);

// ---- implementation ----

template <typename T>
void swap(std::vector<T>& a, int64_t i, int64_t j) {
    const auto n = static_cast<int64_t>(a.size());
    if (i < 0 || i >= n || j < 0 || j >= n) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    using std::swap;
    swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(j)]);
}

template <typename T>
void permute(std::vector<T>& a, Plinth_random::State::t& s) {
    using std::swap;
    for (auto i = static_cast<int64_t>(a.size()); i >= 2; --i) {
        const int64_t j = Plinth_random::State::int_(s, i);
        swap(a[static_cast<size_t>(i - 1)], a[static_cast<size_t>(j)]);
    }
}

template <typename T>
void permute(std::vector<T>& a) {
    permute(a, Plinth_random::State::default_());
}

}  // namespace plinth::Array_permute
