#include "base/plinth/extended/lib/containers/lazy_m.hpp"

#include "base/sexp/conv/exn_magic.hpp"

namespace plinth_extended::Lazy_m {

void detail::register_exceptions() {
    parenlib::Exn_magic::register_(Undefined(), "Lazy_m.Undefined");
}

}  // namespace plinth_extended::Lazy_m
