#pragma once

// Converters of byte buffers and of float vectors and matrices.
//
// A vector is a shared handle to its floats, index i (from 1) at element i-1; a matrix holds
// its rows and columns and the floats column by column (the row index varies fastest). Every
// float atom is printed with `default_float_printer`, a 32-bit float widened to a double.
// Reading the empty list gives one empty vector of its width, shared by every such call.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Conv {

template <typename T>
using float_vec = std::shared_ptr<std::vector<T>>;
using float32_vec = float_vec<float>;
using float64_vec = float_vec<double>;
using vec = float64_vec;

template <typename T>
struct float_mat_data {
    int64_t rows = 0;
    int64_t cols = 0;
    std::vector<T> data;  // column by column
    // Requires: 1 <= i <= rows, 1 <= j <= cols.
    T& at(int64_t i, int64_t j) { return data[static_cast<std::size_t>((j - 1) * rows + i - 1)]; }
    const T& at(int64_t i, int64_t j) const {
        return data[static_cast<std::size_t>((j - 1) * rows + i - 1)];
    }
};
template <typename T>
using float_mat = std::shared_ptr<float_mat_data<T>>;
using float32_mat = float_mat<float>;
using float64_mat = float_mat<double>;
using mat = float64_mat;

// A new matrix of zeros; a negative count raises `Invalid_argument`
// "Conv.float_mat: negative dimension", a cell count beyond 64 bits `std::bad_alloc`.
template <typename T>
float_mat<T> create_float_mat(int64_t rows, int64_t cols);

// An atom holding a copy of every byte.
Sexp::t sexp_of_bigstring(const Bigstring::t& b);
// A new buffer holding the atom's bytes; "bigstring_of_sexp: atom needed".
Bigstring::t bigstring_of_sexp(const Sexp::t& s);

// The list of the floats, index 1 first.
Sexp::t sexp_of_float32_vec(const float32_vec& v);
Sexp::t sexp_of_float64_vec(const float64_vec& v);
Sexp::t sexp_of_vec(const vec& v);
// Each element read with `float_of_sexp`; "float_vec_of_sexp: list needed".
float32_vec float32_vec_of_sexp(const Sexp::t& s);
float64_vec float64_vec_of_sexp(const Sexp::t& s);
vec vec_of_sexp(const Sexp::t& s);

// The row count, the column count, then the floats column by column.
Sexp::t sexp_of_float32_mat(const float32_mat& m);
Sexp::t sexp_of_float64_mat(const float64_mat& m);
Sexp::t sexp_of_mat(const mat& m);
// "float_mat_of_sexp: list needed", "... list too short", "... not enough data",
// "... too much data"; the counts are read with `int_of_sexp`. Counts asking for more cells
// than the list holds allocate nothing: the elements are read, then the data is short.
float32_mat float32_mat_of_sexp(const Sexp::t& s);
float64_mat float64_mat_of_sexp(const Sexp::t& s);
mat mat_of_sexp(const Sexp::t& s);

}  // namespace parenlib::Conv
