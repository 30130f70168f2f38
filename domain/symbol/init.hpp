#pragma once

namespace tolvar::Symbol {
// The namespace's start-up work, module by module in dependency order: the printer names of
// the identifiers. Called once by the domain library's `init`.
void init();
}  // namespace tolvar::Symbol
