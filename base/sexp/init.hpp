#pragma once

namespace parenlib {
// Initialises the S-expression library once (registers its exception converters); later
// calls do nothing. Every library's `init` calls the `init` of the libraries it uses first.
void init();
}  // namespace parenlib
