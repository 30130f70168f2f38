#pragma once

// The signature of a module that declares one type `t`: the least a description can give.

namespace plinth::T {

template <typename M>
concept S = requires {
    typename M::t;
};

}  // namespace plinth::T
