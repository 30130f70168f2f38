/*
 * Builds integer ranges, and supplies length checks, error raisers and exception renderings for
 * list operations. The length checks return normally when the sizes agree, while the two raisers
 * take the values to report and test nothing themselves. The renderings take effect only once the
 * registration function has run.
 */
#include "base/plinth/lib/lists/plinth_list.hpp"

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_list {

t<int64_t> range(int64_t start, int64_t stop, range_options o) {
    if (o.stride == 0) {
        throw parenlib::Invalid_argument("Plinth_list.range: stride must be non-zero");
    }
    // Widened so that bounds near the integer limits cannot overflow.
    using wide = __int128;
    const wide stride = o.stride;
    const wide sign = o.stride > 0 ? 1 : -1;
    const wide first = o.start == bound_kind::inclusive ? wide{start} : start + stride;
    const wide bound = o.stop == bound_kind::exclusive ? wide{stop} : stop + sign;
    // Ceiling division that works for both signs of stride: 0 to 10 by 3 gives (10 - 0 + 3 - 1) /
    // 3 = 4 values, 0 3 6 9; 5 to 0 by -2 gives -6 / -2 = 3 values, 5 3 1.
    const wide n = (bound - first + stride - sign) / stride;
    t<int64_t> out;
    if (n <= 0) {
        return out;
    }
    out.reserve(static_cast<size_t>(n));
    for (wide k = 0; k < n; ++k) {
        // The narrowing loses nothing, because each value lies between start and stop.
        out.push_back(static_cast<int64_t>(first + k * stride));
    }
    return out;
}

namespace detail {

void raise_nth_exn(int64_t n, int64_t length) {
    Plinth_printf::invalid_argf("List.nth_exn %d called on list of length %d", n, length);
}

void raise_init(int64_t n) {
    Plinth_printf::invalid_argf("List.init %d", n);
}

void check_length2(const char* name, size_t n1, size_t n2) {
    if (n1 != n2) {
        throw parenlib::Invalid_argument(std::string("length mismatch in ") + name + ": " +
                                         std::to_string(n1) + " <> " + std::to_string(n2) + " ");
    }
}

// Both comparisons are printed even if only one failed, so sizes 2, 2, 3 read "2 <> 2 || 2 <> 3".
void check_length3(const char* name, size_t n1, size_t n2, size_t n3) {
    if (n1 != n2 || n2 != n3) {
        throw parenlib::Invalid_argument(std::string("length mismatch in ") + name + ": " +
                                         std::to_string(n1) + " <> " + std::to_string(n2) + " || " +
                                         std::to_string(n2) + " <> " + std::to_string(n3));
    }
}

void init() {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    namespace Exn_converter = parenlib::Conv::Exn_converter;
    Exn_converter::add_auto<Duplicate_found>([](const Duplicate_found& e) {
        // Calling element() here runs the stored closure, so the conversion cost falls on
        // rendering, not on raising.
        return list({atom("plinth_list.Duplicate_found"), e.element(), atom(e.context())});
    });
    Exn_converter::add_auto<Transpose_got_lists_of_different_lengths>(
        [](const Transpose_got_lists_of_different_lengths& e) {
            std::vector<parenlib::Sexp::t> lengths;
            for (int64_t n : e.lengths()) {
                lengths.push_back(parenlib::Conv::sexp_of_int(n));
            }
            return list({atom("plinth_list.Transpose_got_lists_of_different_lengths"),
                         list(std::move(lengths))});
        });
}

}  // namespace detail

}  // namespace plinth::Plinth_list
