#pragma once

// `PLINTH_REPLACE_POLYMORPHIC_COMPARE(M)`, written in module M's namespace after its operators
// `ge`, `le`, `eq`, `gt`, `lt`, `ne`, and its `equal`, `compare`, `min` and `max`, declares the
// group `M::Replace_polymorphic_compare` of those ten, to bring into scope in place of
// structural comparison. A macro because the group must name the module it stands in.

#define PLINTH_REPLACE_POLYMORPHIC_COMPARE(M)                                                      \
    namespace Replace_polymorphic_compare {                                                        \
    using M::ge;                                                                                   \
    using M::le;                                                                                   \
    using M::eq;                                                                                   \
    using M::gt;                                                                                   \
    using M::lt;                                                                                   \
    using M::ne;                                                                                   \
    using M::compare;                                                                              \
    using M::equal;                                                                                \
    using M::max;                                                                                  \
    using M::min;                                                                                  \
    }
