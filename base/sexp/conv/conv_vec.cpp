/*
 * Reads and writes byte buffers, float vectors and float matrices as S-expressions. The exported
 * vector and matrix converters are thin wrappers that pick an element width for the shared
 * templates. Writing sends both shapes through one list builder, with a matrix putting its two
 * counts in front. Reading a matrix compares its counts with the elements present before
 * allocating, then fills the cells in list order.
 */
#include "base/sexp/conv/conv_vec.hpp"

#include <new>
#include <optional>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace parenlib::Conv {

namespace {

void check_dimensions(int64_t rows, int64_t cols) {
    if (rows < 0 || cols < 0) {
        throw Invalid_argument("Conv.float_mat: negative dimension");
    }
}

// `items` arrives holding whatever must precede the floats: nothing for a vector, two counts for a
// matrix, so a 2 x 3 matrix gives 8 items.
template <typename T>
Sexp::t sexp_of_floats(const std::vector<T>& data, std::vector<Sexp::t> items) {
    items.reserve(items.size() + data.size());
    for (T x : data) {
        items.push_back(sexp_of_float(static_cast<double>(x)));
    }
    return Sexp::list(std::move(items));
}

// The static belongs to the template instance, so float and double each have their own empty
// vector.
template <typename T>
const float_vec<T>& shared_empty() {
    static const float_vec<T> empty = std::make_shared<std::vector<T>>();
    return empty;
}

template <typename T>
float_vec<T> read_vec(const Sexp::t& s) {
    if (s.is_atom()) {
        of_sexp_error("float_vec_of_sexp: list needed", s);
    }
    const auto& xs = s.items();
    if (xs.empty()) {
        return shared_empty<T>();
    }
    auto v = std::make_shared<std::vector<T>>(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        (*v)[i] = static_cast<T>(float_of_sexp(xs[i]));
    }
    return v;
}

template <typename T>
Sexp::t write_mat(const float_mat<T>& m) {
    return sexp_of_floats(m->data, {sexp_of_int(m->rows), sexp_of_int(m->cols)});
}

// rows x cols, or none when the product does not fit in 64 bits.
std::optional<std::size_t> cell_count(int64_t rows, int64_t cols) {
    // Both counts must already be non-negative, as a negative one would turn into a huge unsigned
    // factor. 2^32 x 2^32 is 2^64 and gives none.
    std::size_t cells = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols),
                               &cells)) {
        return std::nullopt;
    }
    return cells;
}

template <typename T>
float_mat<T> read_mat(const Sexp::t& s) {
    if (s.is_atom()) {
        of_sexp_error("float_mat_of_sexp: list needed", s);
    }
    const auto& xs = s.items();
    if (xs.size() < 2) {
        of_sexp_error("float_mat_of_sexp: list too short", s);
    }
    int64_t rows = int_of_sexp(xs[0]);
    int64_t cols = int_of_sexp(xs[1]);
    check_dimensions(rows, cols);
    // The two counts are not data: a list of 8 items has 6 present, just enough for 2 x 3.
    const std::size_t present = xs.size() - 2;
    const std::optional<std::size_t> cells = cell_count(rows, cols);
    if (!cells || *cells > present) {
        // The counts ask for more cells than the text holds: nothing is allocated for them,
        // but every element present is still read first, so a bad one is reported before.
        for (std::size_t i = 2; i < xs.size(); ++i) {
            (void)float_of_sexp(xs[i]);
        }
        of_sexp_error("float_mat_of_sexp: not enough data", s);
    }
    // Reached only when the cells fit within the elements present, so the list's own size bounds
    // this allocation.
    float_mat<T> m = create_float_mat<T>(rows, cols);
    // With no cells, surplus elements are rejected without being read as floats.
    if (*cells == 0) {
        if (present > 0) {
            of_sexp_error("float_mat_of_sexp: too much data", s);
        }
        return m;
    }
    std::size_t k = 0;
    for (std::size_t i = 2; i < xs.size(); ++i) {
        T x = static_cast<T>(float_of_sexp(xs[i]));
        // Tested after the read, so a malformed surplus element is reported before the surplus
        // itself. In (1 1 5 6), 5 fills the cell and 6 raises the error.
        if (k == *cells) {
            of_sexp_error("float_mat_of_sexp: too much data", s);
        }
        m->data[k++] = x;
    }
    return m;
}

}  // namespace

template <typename T>
float_mat<T> create_float_mat(int64_t rows, int64_t cols) {
    check_dimensions(rows, cols);
    const std::optional<std::size_t> cells = cell_count(rows, cols);
    if (!cells) {
        // No memory holds that many cells; the product must not wrap into a small matrix.
        throw std::bad_alloc();
    }
    auto m = std::make_shared<float_mat_data<T>>();
    m->rows = rows;
    m->cols = cols;
    m->data.resize(*cells);
    return m;
}
// The template's body stands in this .cpp, so these instantiations are what other files link
// against; another element type needs its own line here.
template float32_mat create_float_mat<float>(int64_t, int64_t);
template float64_mat create_float_mat<double>(int64_t, int64_t);

Sexp::t sexp_of_bigstring(const Bigstring::t& b) {
    return Sexp::atom(Bigstring::sub_string(b, 0, b.length()));
}

Bigstring::t bigstring_of_sexp(const Sexp::t& s) {
    if (s.is_list()) {
        of_sexp_error("bigstring_of_sexp: atom needed", s);
    }
    return Bigstring::of_string(s.text());
}

Sexp::t sexp_of_float32_vec(const float32_vec& v) {
    return sexp_of_floats(*v, {});
}
Sexp::t sexp_of_float64_vec(const float64_vec& v) {
    return sexp_of_floats(*v, {});
}
Sexp::t sexp_of_vec(const vec& v) {
    return sexp_of_floats(*v, {});
}
float32_vec float32_vec_of_sexp(const Sexp::t& s) {
    return read_vec<float>(s);
}
float64_vec float64_vec_of_sexp(const Sexp::t& s) {
    return read_vec<double>(s);
}
vec vec_of_sexp(const Sexp::t& s) {
    return read_vec<double>(s);
}

Sexp::t sexp_of_float32_mat(const float32_mat& m) {
    return write_mat(m);
}
Sexp::t sexp_of_float64_mat(const float64_mat& m) {
    return write_mat(m);
}
Sexp::t sexp_of_mat(const mat& m) {
    return write_mat(m);
}
float32_mat float32_mat_of_sexp(const Sexp::t& s) {
    return read_mat<float>(s);
}
float64_mat float64_mat_of_sexp(const Sexp::t& s) {
    return read_mat<double>(s);
}
// `mat` is an alias of float64_mat, hence the double instance.
mat mat_of_sexp(const Sexp::t& s) {
    return read_mat<double>(s);
}

}  // namespace parenlib::Conv
