#pragma once

// A function as a wrapped value and back. A wrapped function is the function itself, so the
// two conversions return their argument unchanged.

namespace plinth_extended::Extended_fn::Wrapped {

template <typename F>
using t = F;

template <typename F>
t<F> fn(F f) {
    return f;
}

template <typename F>
F app(t<F> w) {
    return w;
}

}  // namespace plinth_extended::Extended_fn::Wrapped
