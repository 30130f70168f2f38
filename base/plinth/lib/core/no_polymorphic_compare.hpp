#pragma once

// Brought into scope (`using namespace plinth::No_polymorphic_compare;`), it makes every
// unqualified generic comparison a compile error, so that comparisons come from the types'
// own `compare`. The operators are named as in `Comparable` (`ge le eq gt lt ne`).

namespace plinth::No_polymorphic_compare {

template <typename A, typename B>
void compare(const A&, const B&) = delete;
template <typename A, typename B>
void lt(const A&, const B&) = delete;
template <typename A, typename B>
void le(const A&, const B&) = delete;
template <typename A, typename B>
void gt(const A&, const B&) = delete;
template <typename A, typename B>
void ge(const A&, const B&) = delete;
template <typename A, typename B>
void eq(const A&, const B&) = delete;
template <typename A, typename B>
void ne(const A&, const B&) = delete;
template <typename A, typename B>
void equal(const A&, const B&) = delete;
template <typename A, typename B>
void min(const A&, const B&) = delete;
template <typename A, typename B>
void max(const A&, const B&) = delete;
// The one-type forms tie with the standard library's `min` and `max`, which argument-dependent
// lookup brings in for its own types and which would beat the two-type forms.
template <typename T>
void min(const T&, const T&) = delete;
template <typename T>
void max(const T&, const T&) = delete;

}  // namespace plinth::No_polymorphic_compare
