#pragma once

// The struct of a variant's constructor without arguments: every value equals every other, as
// the variant's equality needs. `struct Day : Constant_case<Day> {};` says that once, in place
// of a defaulted `operator==` in each such struct; it stays an empty aggregate (`Day{}`).

namespace tolvar {

template <typename Self>
struct Constant_case {
    friend bool operator==(const Self&, const Self&) { return true; }
};

}  // namespace tolvar
