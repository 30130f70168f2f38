#pragma once

// The built-in symbol normalisation tables. `strict` recognises the vendors' symbols that are
// known to need a rule or to need none; `strict_with_activ_pk` also takes Activ domestic
// equities with the extension "PK"; `permissive` ends with an entry that takes every key.
// Each table extends the previous one and shares its entries, compiled expressions included.
// Entry order is data: lookup takes the first entry that holds.

#include "domain/symbol/normalization/normalization_table.hpp"

namespace tolvar::Normalization_tables {

const Symbol::Normalization::Table::t& strict();
const Symbol::Normalization::Table::t& strict_with_activ_pk();
const Symbol::Normalization::Table::t& permissive();

namespace detail {
// Builds the tables, compiling every expression; the first call does the work.
void init();
}  // namespace detail

}  // namespace tolvar::Normalization_tables
