#pragma once

// A percentage and a dollar amount that go together: the relative and the absolute part of
// one limit. Its S-expression reads as a phrase, (<percent> And <dollars>), e.g.
// (1.5% And $20.); its binary form is the two doubles, 16 bytes (percent_and_dollars_bin.hpp).

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/contract/dollars.hpp"
#include "domain/market/percent.hpp"
#include "domain/market/validate.hpp"

namespace tolvar::Percent_and_dollars {

struct t {
    Percent::t percent = 0.0;
    Dollars::t dollars = 0.0;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("percent_and_dollars.t", parenlib::field("percent", &t::percent),
                               parenlib::field("dollars", &t::dollars));
}

// The percentage's atom, "And", the dollar amount's atom.
parenlib::Sexp::t sexp_of_t(const t& x);
// A list of exactly three (else "percent_and_dollars.for_sexp_of_sexp: tuple of size 3
// expected"), read in order: the percentage, "And" or "and" (errors under
// "percent_and_dollars.and_"), the dollar amount; the first failure propagates.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// Passes when both parts are finite and above zero; the failures of `dollars` come before
// those of `percent`, each under its field's name.
Validate::t both_positive(const t& x);

}  // namespace tolvar::Percent_and_dollars
