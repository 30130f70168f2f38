#pragma once

// Signatures describe a module as a struct of static members; a module that is a namespace is
// seen through a struct whose members forward to it, so a missing operation or a changed
// result type fails the signature.

#include <utility>

#define PLINTH_MODULE_VIEW_OP(NS, op)                                                              \
    template <typename... A>                                                                       \
    static auto op(A&&... a)->decltype(NS::op(std::forward<A>(a)...)) {                            \
        return NS::op(std::forward<A>(a)...);                                                      \
    }
