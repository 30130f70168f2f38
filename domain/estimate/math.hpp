#pragma once

// Small numerical operations over sequences of floats: evenly spaced points, by stride
// (`frange_exn`) or by count (`of_length_exn`), and compensated sums. `List_` and `Array_` offer
// the same five operations and give bit-identical results; both sequences are vectors here.
// Every step is one double operation rounded to nearest, in the order written (no
// reassociation, no fused multiply-add). Pure functions; failures raise Invalid_argument before
// anything is built.

#include <cstdint>
#include <vector>

namespace tolvar::Math {

struct frange_options {
    double stride = 1.0;
};
struct of_length_options {
    bool endpoint = true;
};

namespace detail {
// Kahan summation in index order, without a final correction; the empty sequence gives +0.0.
// Every sum of `List_` and `Array_` is this one.
double kahan_array_sum(const std::vector<double>& a);
}  // namespace detail

namespace List_ {
using t = std::vector<double>;
// start, start + stride, ... short of stop (and of any point within 1e-7 strides of it).
// Invalid_argument "Math.List_.frange_exn: stride must be non-zero", "...: got nans" or
// "...: result too long" (more than 500,000,000 strides).
t frange_exn(double start, double stop, frange_options o = {});
// `num` points i * step + start, the last one stop itself when `endpoint`. Invalid_argument
// "Math.of_length_exn: num too small" or "Math.of_length_exn: got nans" (a NaN step).
t of_length_exn(double start, double stop, int64_t num, of_length_options o = {});
double sum(const t& l);
double sum_sq(const t& l);
// Invalid_argument "length mismatch in rev_map2_exn: <n1> <> <n2> " on different lengths.
double dot_product_exn(const t& a, const t& b);
}  // namespace List_

namespace Array_ {
using t = std::vector<double>;
// Lists and arrays are the same vectors: the points and sums are the `List_` ones, with their
// messages.
using List_::frange_exn;
using List_::of_length_exn;
using List_::sum;
using List_::sum_sq;
// Invalid_argument "Array.map2_exn" on different lengths.
double dot_product_exn(const t& a, const t& b);
}  // namespace Array_

}  // namespace tolvar::Math
