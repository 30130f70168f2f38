#pragma once

// The binary form of Fixnetix exchange codes: the position byte, and for a raw code (27) its
// string.

#include "base/wirepack/lib/bin.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/symbol/source/fixnetix_feed.hpp"

namespace tolvar::Symbol::Fixnetix_feed {

TOLVAR_BIN_FORM(t, "symbol.Fixnetix_feed.T.t")

}  // namespace tolvar::Symbol::Fixnetix_feed
