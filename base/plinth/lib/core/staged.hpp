#pragma once

// A value, as a rule a function, returned by an operation that did its preparation once: the
// caller unwraps it with `unstage`, once, before applying it many times.

#include <utility>

namespace plinth::Staged {

template <typename T>
class t {
public:
    template <typename U>
    friend t<std::decay_t<U>> stage(U&& v);
    template <typename U>
    friend U unstage(t<U> s);

private:
    explicit t(T v) : value_(std::move(v)) {}
    T value_;
};

template <typename U>
t<std::decay_t<U>> stage(U&& v) {
    return t<std::decay_t<U>>(std::forward<U>(v));
}

template <typename U>
U unstage(t<U> s) {
    return std::move(s.value_);
}

}  // namespace plinth::Staged
