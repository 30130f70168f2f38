#pragma once

// `PLINTH_REPLACE_POLYMORPHIC_COMPARE(M)`, written in module M's namespace after its `equal`,
// `compare`, `min` and `max`, declares the group `M::Replace_polymorphic_compare` of those
// four, to bring into scope in place of structural comparison. Modules that use it order
// their values the way the built-in operators do, so the operators need no copies. A macro
// because the group must name the module it stands in.

#define PLINTH_REPLACE_POLYMORPHIC_COMPARE(M)                                                      \
    namespace Replace_polymorphic_compare {                                                        \
    using M::compare;                                                                              \
    using M::equal;                                                                                \
    using M::max;                                                                                  \
    using M::min;                                                                                  \
    }
