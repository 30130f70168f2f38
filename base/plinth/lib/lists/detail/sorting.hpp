#pragma once

// The library's sorts over a caller's comparison. Every position they touch is checked against
// the range, so a comparison that is not a strict weak order (or answers at random) leaves
// some permutation of the elements, never an access outside them; the work stays
// O(n log n) whatever the comparison answers. `less(a, b)` says that a goes before b. When it
// raises, the element held aside goes back into the hole, so the range keeps every element.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace plinth::detail::Sorting {

// Ranges this short are finished by insertion, whose cost is bounded by their square.
inline constexpr std::ptrdiff_t small_range = 16;

// Stable: an element moves before another only when strictly less.
template <typename It, typename Less>
void insertion_sort(It first, It last, Less& less) {
    if (first == last) {
        return;
    }
    for (It i = first + 1; i != last; ++i) {
        if (!less(*i, *(i - 1))) {
            continue;
        }
        auto v = std::move(*i);
        It j = i;
        try {
            do {
                *j = std::move(*(j - 1));
                --j;
            } while (j != first && less(v, *(j - 1)));
        } catch (...) {
            *j = std::move(v);
            throw;
        }
        *j = std::move(v);
    }
}

template <typename It, typename Less>
void sift_down(It first, std::ptrdiff_t i, std::ptrdiff_t n, Less& less) {
    auto v = std::move(first[i]);
    try {
        for (std::ptrdiff_t c = 2 * i + 1; c < n; c = 2 * i + 1) {
            if (c + 1 < n && less(first[c], first[c + 1])) {
                ++c;
            }
            if (!less(v, first[c])) {
                break;
            }
            first[i] = std::move(first[c]);
            i = c;
        }
    } catch (...) {
        first[i] = std::move(v);
        throw;
    }
    first[i] = std::move(v);
}

template <typename It, typename Less>
void heap_sort(It first, It last, Less& less) {
    const std::ptrdiff_t n = last - first;
    for (std::ptrdiff_t i = n / 2; i-- > 0;) {
        sift_down(first, i, n, less);
    }
    for (std::ptrdiff_t m = n - 1; m > 0; --m) {
        std::iter_swap(first, first + m);
        sift_down(first, 0, m, less);
    }
}

// Puts the median of *a, *b, *c at `to`.
template <typename It, typename Less>
void move_median(It to, It a, It b, It c, Less& less) {
    if (less(*a, *b)) {
        if (less(*b, *c)) {
            std::iter_swap(to, b);
        } else if (less(*a, *c)) {
            std::iter_swap(to, c);
        } else {
            std::iter_swap(to, a);
        }
    } else if (less(*a, *c)) {
        std::iter_swap(to, a);
    } else if (less(*b, *c)) {
        std::iter_swap(to, c);
    } else {
        std::iter_swap(to, b);
    }
}

// Splits [first, last) (at least 4 elements) around a pivot and returns the pivot's final
// place: nothing after it goes before it, nothing before it goes after it. Both scans stop
// at the range's ends, whatever `less` answers.
template <typename It, typename Less>
It partition_at_pivot(It first, It last, Less& less) {
    move_median(first, first + 1, first + (last - first) / 2, last - 1, less);
    It i = first;
    It j = last;
    for (;;) {
        do {
            ++i;
        } while (i != last - 1 && less(*i, *first));
        do {
            --j;
        } while (j != first && less(*first, *j));
        if (i >= j) {
            break;
        }
        std::iter_swap(i, j);
    }
    std::iter_swap(first, j);
    return j;
}

// Recurses into the shorter side only, so the depth is at most log2 n; past `depth`
// partitions a range is heap-sorted.
template <typename It, typename Less>
void intro_sort(It first, It last, int depth, Less& less) {
    while (last - first > small_range) {
        if (depth == 0) {
            heap_sort(first, last, less);
            return;
        }
        --depth;
        It cut = partition_at_pivot(first, last, less);
        if (cut - first < last - cut) {
            intro_sort(first, cut, depth, less);
            first = cut + 1;
        } else {
            intro_sort(cut + 1, last, depth, less);
            last = cut;
        }
    }
    insertion_sort(first, last, less);
}

// Not stable; no allocation.
template <typename It, typename Less>
void unstable_sort(It first, It last, Less less) {
    int depth = 0;
    for (auto n = last - first; n > 1; n /= 2) {
        depth += 2;
    }
    intro_sort(first, last, depth, less);
}

// Sorts each half, then merges the left half, moved to `buf`, with the right half in place:
// the output never overtakes the right half's reader, whatever `less` answers.
template <typename It, typename T, typename Less>
void merge_sort(It first, It last, std::vector<T>& buf, Less& less) {
    if (last - first <= small_range) {
        insertion_sort(first, last, less);
        return;
    }
    It mid = first + (last - first) / 2;
    merge_sort(first, mid, buf, less);
    merge_sort(mid, last, buf, less);
    if (!less(*mid, *(mid - 1))) {
        return;
    }
    buf.clear();
    std::move(first, mid, std::back_inserter(buf));
    auto p = buf.begin();
    It q = mid;
    It out = first;
    try {
        while (p != buf.end() && q != last) {
            if (less(*q, *p)) {
                *out++ = std::move(*q++);
            } else {
                *out++ = std::move(*p++);
            }
        }
    } catch (...) {
        // The holes between the output and the right half's reader fit the buffer's rest.
        std::move(p, buf.end(), out);
        throw;
    }
    std::move(p, buf.end(), out);
}

// Stable; a buffer of half the length.
template <typename It, typename Less>
void stable_sort(It first, It last, Less less) {
    std::vector<std::iter_value_t<It>> buf;
    buf.reserve(static_cast<std::size_t>((last - first) / 2));
    merge_sort(first, last, buf, less);
}

}  // namespace plinth::detail::Sorting
